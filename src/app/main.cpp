// Entry point of the play-out server.
#include <QApplication>

#include <cstdio>

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    std::fprintf(stderr, "cardovelline: start-up is not built yet\n");
    return 1;
}
