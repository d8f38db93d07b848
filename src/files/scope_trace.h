// Marks the start and end of an operation in a plain-text trace file,
// indented four spaces per traced operation open at the time (one depth for
// the whole process, shared by every thread). An empty log path writes
// nothing; the depth still rises and falls.
#pragma once

#include <string>

class ScopeTrace
{
public:
    ScopeTrace(const std::string& logPath, const std::string& name);
    ~ScopeTrace();
    ScopeTrace(const ScopeTrace&) = delete;
    ScopeTrace& operator=(const ScopeTrace&) = delete;

    // The current nesting depth.
    static int Depth();

private:
    void WriteLine(const std::string& line) const;

    std::string m_strName;
    std::string m_strIndent;
    std::string m_strLogPath;
};
