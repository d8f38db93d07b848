/*
 * Read collects each key/value pair that GetNextParam yields, in order; Find scans them from the
 * back with a case-insensitive compare, so Has and Value both see the last of any duplicate keys.
 */
#include "core/command_params.h"

#include "core/cardovelline_app.h"

#include <strings.h>

CommandParams CommandParams::Read(std::string text)
{
    CommandParams p;
    std::string key, value;
    while (CCardovellineApp::GetNextParam(text, key, value))
        p.m_params.emplace_back(key, value);
    return p;
}

const std::pair<std::string, std::string>* CommandParams::Find(const std::string& key) const
{
    for (auto it = m_params.rbegin(); it != m_params.rend(); ++it)
        if (::strcasecmp(it->first.c_str(), key.c_str()) == 0)
            return &*it;
    return nullptr;
}

bool CommandParams::Has(const std::string& key) const { return Find(key) != nullptr; }

std::string CommandParams::Value(const std::string& key) const
{
    const auto* p = Find(key);
    return p ? p->second : std::string();
}
