// SPDX-License-Identifier: MIT
#include <iostream>

#include "res/register_resources.h"
#include "ui/app.h"
#include "ui/command_line.h"

namespace {
velk::CSensorApp theApp;
}

int main(int argc, char** argv)
{
    // Answered before Qt starts: without a display it would abort.
    if (const auto status = velk::AnswerCommandLine(argc, argv, std::cout, std::cerr, &theApp.m_start))
        return *status;
    if (!velk::DisplayReachable()) {
        std::cerr << velk::kNoDisplayMessage;
        return 1;
    }
    velk::RegisterResources();
    return velk::AfxWinMain(argc, argv);
}
