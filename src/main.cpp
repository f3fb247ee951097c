#include <cstring>
#include <iostream>

#include <QApplication>

#include "app/Version.h"

int main(int argc, char** argv) {
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--version") == 0) {
            std::cout << bw::kVersionText << "\n";
            return 0;
        }
    }
    QApplication qapp(argc, argv);
    return 0;
}
