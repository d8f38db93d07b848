// An outside shared library loaded with dlopen by an absolute path: from the
// folder named by an environment variable when that is set, otherwise from
// the program's own folder; never from the working folder or the loader's
// search path.
#pragma once

#include <string>

namespace sys
{
class CSharedLibrary
{
public:
    CSharedLibrary() = default;
    ~CSharedLibrary();
    CSharedLibrary(const CSharedLibrary&) = delete;
    CSharedLibrary& operator=(const CSharedLibrary&) = delete;

    // fileName: "libname.so"; folderEnvVar: the variable that may name its folder.
    bool Load(const std::string& fileName, const char* folderEnvVar);
    // The address of an exported symbol, or nullptr.
    void* Symbol(const char* name) const;
    void Close();
    // The path tried last and the loader's error text.
    const std::string& Path() const { return m_strPath; }
    const std::string& Error() const { return m_strError; }

private:
    void* m_pHandle = nullptr;
    std::string m_strPath;
    std::string m_strError;
};

// The folder of the running program (no trailing "/"), or "" when unknown.
std::string ProgramFolder();
} // namespace sys
