// Binding of the outside vShare library (shared video buffer slots): start-up
// binds it, checks its version and initialises it; shutdown closes it. Only
// vShareVersion, Init and Close are looked up, as nothing else is called.
// Messages for the operator go through the given sink.
#pragma once

#include "platform/sys/shared_library.h"

#include <cstdint>
#include <functional>
#include <string>

class CVShareBinding
{
public:
    static constexpr const char* kLibraryFile = "libvshare.so";
    static constexpr uint32_t kRequiredVersion = 0x500;
    // caption, text
    using MessageSink = std::function<void(const std::string&, const std::string&)>;

    explicit CVShareBinding(MessageSink sink) : m_fnMessage(std::move(sink)) {}

    // Non-zero when the library is bound and its Init succeeded.
    int LoadvShare();
    bool IsBound() const { return m_pfnClose != nullptr; }
    void Close();

private:
    bool Bind();
    void Message(const std::string& text);

    MessageSink m_fnMessage;
    sys::CSharedLibrary m_library;
    bool m_bTriedBinding = false;
    uint32_t (*m_pfnVersion)() = nullptr;
    int32_t (*m_pfnInit)() = nullptr;
    void (*m_pfnClose)() = nullptr;
};
