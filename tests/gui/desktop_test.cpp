// The program as a desktop user meets it: its icon, keys, focus, window placement and look.

#include <QApplication>
#include <QIcon>
#include <QSize>

#include "app/qt/program_icon.h"
#include "whole_run.h"

namespace vorlix {
namespace {

using namespace gui_test;

TEST(ProgramIcon, OffersEverySizeOfTheIconTheme) {
    const QList<QSize> sizes = ProgramIcon().availableSizes();
    for (const int size : {16, 22, 24, 32, 48, 64, 128, 256}) {
        EXPECT_TRUE(sizes.contains(QSize(size, size))) << size;
        EXPECT_EQ(ProgramIcon().pixmap(size).size(), QSize(size, size)) << size;
    }
}

}  // namespace
}  // namespace vorlix
