/*
 * Loads a library by a full path and keeps its handle, path and last error. Load closes any
 * earlier handle first, and the destructor closes the last one.
 */
#include "platform/sys/shared_library.h"

#include <cstdlib>
#include <dlfcn.h>
#include <limits.h>
#include <unistd.h>

namespace sys
{
std::string ProgramFolder()
{
    char buf[PATH_MAX];
    ssize_t n = ::readlink("/proc/self/exe", buf, sizeof buf - 1);
    // A failed readlink gives "", which Load refuses because it is not absolute.
    if (n <= 0)
        return "";
    std::string path(buf, static_cast<size_t>(n));
    size_t slash = path.rfind('/');
    return slash == std::string::npos ? "" : path.substr(0, slash);
}

CSharedLibrary::~CSharedLibrary() { Close(); }

bool CSharedLibrary::Load(const std::string& fileName, const char* folderEnvVar)
{
    Close();
    const char* env = folderEnvVar ? std::getenv(folderEnvVar) : nullptr;
    std::string folder = (env && *env) ? env : ProgramFolder();
    // A relative folder from the variable is refused as well, so the working folder is never
    // searched.
    if (folder.empty() || folder[0] != '/')
    {
        m_strError = "no absolute folder to load " + fileName + " from";
        return false;
    }
    m_strPath = folder + "/" + fileName;
    // RTLD_NOW resolves every symbol here, so a missing one fails the load instead of a later
    // call; RTLD_LOCAL keeps its symbols out of other lookups.
    m_pHandle = ::dlopen(m_strPath.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!m_pHandle)
    {
        const char* err = ::dlerror();
        m_strError = err ? err : "dlopen failed";
        return false;
    }
    m_strError.clear();
    return true;
}

void* CSharedLibrary::Symbol(const char* name) const
{
    return m_pHandle ? ::dlsym(m_pHandle, name) : nullptr;
}

void CSharedLibrary::Close()
{
    if (m_pHandle)
        ::dlclose(m_pHandle);
    // Close is harmless when called twice or before any load; the path and error text stay.
    m_pHandle = nullptr;
}
} // namespace sys
