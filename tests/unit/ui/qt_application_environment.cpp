// The Qt application every test of this program runs under.
#include <QApplication>
#include <gtest/gtest.h>

namespace
{
// One Qt application for the whole test program, deleted after the last test
// (so the font and platform libraries release what they hold).
class QtApplicationEnvironment : public ::testing::Environment
{
public:
    void SetUp() override
    {
        if (!QApplication::instance())
            m_pApp = new QApplication(m_argc, m_argv);
    }
    void TearDown() override
    {
        delete m_pApp;
        m_pApp = nullptr;
    }

private:
    int m_argc = 1;
    char m_name[8] = "unit_ui";
    char* m_argv[2] = {m_name, nullptr};
    QApplication* m_pApp = nullptr;
};

const ::testing::Environment* const g_qtEnvironment =
    ::testing::AddGlobalTestEnvironment(new QtApplicationEnvironment);
} // namespace
