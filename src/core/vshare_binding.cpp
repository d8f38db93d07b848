/*
 * Loads libvshare.so once, resolves its version, init and close entries, and reports problems
 * through the message sink. LoadvShare binds, warns when the version is below 0x500 but still
 * initialises, and returns Init's result; Close calls the library only when bound.
 */
#include "core/vshare_binding.h"

#include "platform/sys/str_format.h"

void CVShareBinding::Message(const std::string& text)
{
    if (m_fnMessage)
        m_fnMessage("vShare DLL", text);
}

bool CVShareBinding::Bind()
{
    // Only the first call tries to load; later calls answer from whether Close was resolved.
    if (m_bTriedBinding)
        return IsBound();
    m_bTriedBinding = true;
    if (!m_library.Load(kLibraryFile, "CARDOVELLINE_LIB_DIR"))
    {
        Message(StrFormat("Error - Could not load %s", kLibraryFile));
        return false;
    }
    auto version = reinterpret_cast<uint32_t (*)()>(m_library.Symbol("vShareVersion"));
    auto init = reinterpret_cast<int32_t (*)()>(m_library.Symbol("Init"));
    auto close = reinterpret_cast<void (*)()>(m_library.Symbol("Close"));
    if (!version || !init || !close)
    {
        m_library.Close();
        Message(StrFormat("Error - Could not load one or more function from %s. Need an updated vShare!",
                          kLibraryFile));
        return false;
    }
    // Pointers are stored only after all three resolved, so IsBound stays false on a partial load.
    m_pfnVersion = version;
    m_pfnInit = init;
    m_pfnClose = close;
    return true;
}

int CVShareBinding::LoadvShare()
{
    if (!Bind())
        return 0;
    uint32_t version = m_pfnVersion();
    if (version < kRequiredVersion)
        Message(StrFormat("vShare installed on this computer is too old for this application. Version %x and "
                          "requires %x",
                          version, kRequiredVersion));
    return m_pfnInit();
}

void CVShareBinding::Close()
{
    if (m_pfnClose)
        m_pfnClose();
}
