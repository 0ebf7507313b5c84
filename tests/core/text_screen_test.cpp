#include <gtest/gtest.h>

#include "runtime/core/text_screen.hpp"
#include "tests/core/fake_host.hpp"

namespace glyphpad::testing {
namespace {

class TextScreenTest : public ::testing::Test {
protected:
    // Runs screen operations on a freshly cleared screen.
    void run(const std::function<void()>& steps) {
        run_steps(fake, [&] {
            clear_screen();
            steps();
        });
    }
    void expect_cursor(int row, int column) {
        EXPECT_EQ(TextScreen.cursor_row, row);
        EXPECT_EQ(TextScreen.cursor_column, column);
    }
    FakeHost fake;
};

TEST_F(TextScreenTest, ClearScreenBlanksAllRowsAndHomesTheCursor) {
    run([] {
        locate(25, 80);
        print_text("x");
        clear_screen();
    });
    for (int row = 1; row <= screen_rows; ++row) EXPECT_EQ(screen_row(row), std::string(80, ' '));
    expect_cursor(1, 1);
}

TEST_F(TextScreenTest, CharacterInColumn80LeavesTheCursorPastTheEdge) {
    run([] {
        locate(24, 1);
        print_text("first");
        locate(24, 80);
        print_text("x");
    });
    EXPECT_EQ(TextScreen.at(24, 80), 'x');
    EXPECT_EQ(TextScreen.at(24, 1), 'f');  // nothing scrolled
    expect_cursor(24, 81);
    run([] {
        locate(24, 80);
        print_text("x");
        locate(3, 4);
    });
    expect_cursor(3, 4);
}

TEST_F(TextScreenTest, CharacterAtColumn81OfRow24ScrollsRows1To24) {
    run([] {
        locate(1, 1);
        print_text("top");
        locate(2, 1);
        print_text("second");
        locate(25, 1);
        print_text("bottom");
        locate(24, 80);
        print_text("x");
        print_text("y");
    });
    EXPECT_EQ(screen_row(1).substr(0, 6), "second");
    EXPECT_EQ(TextScreen.at(23, 80), 'x');
    EXPECT_EQ(screen_row(24), "y" + std::string(79, ' '));
    EXPECT_EQ(screen_row(25).substr(0, 6), "bottom");  // row 25 never scrolls
    expect_cursor(24, 2);
}

TEST_F(TextScreenTest, NewLineScrollsOnlyFromRow24) {
    run([] {
        locate(1, 1);
        print_text("top");
        locate(23, 10);
        print_line("");
    });
    expect_cursor(24, 1);
    EXPECT_EQ(TextScreen.at(1, 1), 't');
    run([] {
        locate(1, 1);
        print_text("top");
        locate(24, 10);
        print_line("");
    });
    expect_cursor(24, 1);
    EXPECT_EQ(TextScreen.at(1, 1), ' ');
    run([] {
        locate(2, 1);
        print_text("two");
        locate(25, 5);
        print_line("");
    });
    expect_cursor(24, 1);
    EXPECT_EQ(TextScreen.at(1, 1), 't');
}

TEST_F(TextScreenTest, TextThatDoesNotFitStartsANewLine) {
    run([] {
        locate(5, 79);
        print_text("abc");
    });
    EXPECT_EQ(screen_row(6).substr(0, 3), "abc");
    EXPECT_EQ(TextScreen.at(5, 79), ' ');
    expect_cursor(6, 4);
    run([] {
        locate(5, 78);
        print_text("abc");
    });
    EXPECT_EQ(screen_row(5).substr(77), "abc");
    expect_cursor(5, 81);
    run([] {
        locate(5, 1);
        print_text(std::string(85, 'z'));  // from column 1 it wraps instead
    });
    EXPECT_EQ(screen_row(5), std::string(80, 'z'));
    EXPECT_EQ(screen_row(6).substr(0, 6), "zzzzz ");
}

TEST_F(TextScreenTest, EmptyTextWritesNothing) {
    run([] {
        locate(7, 81 - 1);
        print_text("");
    });
    expect_cursor(7, 80);
}

TEST_F(TextScreenTest, NineLinesFromTheTopLeaveTheCursorOnRow10) {
    run([] {
        locate(1, 1);
        for (int i = 0; i < 9; ++i) print_line("line");
    });
    expect_cursor(10, 1);
}

TEST_F(TextScreenTest, LocateAcceptsTheGridOnly) {
    struct Case {
        std::int16_t row, column;
        bool accepted;
    } cases[] = {{25, 1, true}, {1, 80, true}, {0, 1, false}, {26, 1, false}, {1, 0, false}, {1, 81, false},
                 {-32768, 1, false}};
    for (const Case& c : cases) {
        FakeHost f;
        f.stdout_redirected = true;
        run_steps(f, [&] {
            clear_screen();
            locate(c.row, c.column);
        });
        EXPECT_EQ(f.ended, !c.accepted) << c.row << "," << c.column;
        if (!c.accepted) {
            EXPECT_TRUE(f.output.starts_with("\r\nIllegal function call in ")) << f.output;
        }
    }
}

TEST_F(TextScreenTest, ReportTextWrapsAt80AndScrollsAll25RowsFromRow25) {
    run([] {
        locate(1, 1);
        print_text("top");
        locate(25, 75);
        report_text("0123456789");
    });
    // The wrap on row 25 moved every row up, row 25 included.
    EXPECT_EQ(screen_row(24).substr(74), "012345");
    EXPECT_EQ(screen_row(25).substr(0, 5), "6789 ");
    EXPECT_EQ(TextScreen.at(1, 1), ' ');
    // The screen cursor moves only where the report begins a new row.
    expect_cursor(24, 1);
    run([] {
        locate(25, 75);
        report_line_end();
    });
    expect_cursor(24, 1);
}

TEST_F(TextScreenTest, ReportAfterColumn80BeginsOnTheNextRow) {
    run([] {
        locate(3, 80);
        print_text("#");
        report_text("*Break*");
    });
    EXPECT_EQ(screen_row(4).substr(0, 8), "*Break* ");
    EXPECT_EQ(TextScreen.at(3, 80), '#');
}

}  // namespace
}  // namespace glyphpad::testing
