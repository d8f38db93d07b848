// The parameters of one command line, read with CCardovellineApp::GetNextParam:
// "Key=Value;" pairs and bare "Key;" keys. Keys are looked up without regard to
// case; a key given twice keeps its last value; unknown keys are simply never
// asked for.
#pragma once

#include <string>
#include <utility>
#include <vector>

class CommandParams
{
public:
    static CommandParams Read(std::string text);

    bool Has(const std::string& key) const;
    // The value, "" when the key is absent (or given bare).
    std::string Value(const std::string& key) const;
    // Every parameter in the order given.
    const std::vector<std::pair<std::string, std::string>>& All() const { return m_params; }

private:
    const std::pair<std::string, std::string>* Find(const std::string& key) const;
    std::vector<std::pair<std::string, std::string>> m_params;
};
