// Debugger pages: vesko:// links taken apart, the registry calling a page's handler with the
// link's integers, and the HTML writer's rows, cells, titles, format/link results and page links.
#include "engine/HtmlPageWriter.h"
#include "engine/PageRegistry.h"

#include <gtest/gtest.h>

#include <climits>
#include <string>
#include <vector>

namespace {

TEST(PageLinks, ParseIntoPageAndArguments)
{
    struct Case {
        const char* link;
        bool ok;
        const char* page;
        std::vector<int> args;
    };
    // On success, page is the text before the parentheses, and args are the integers inside them.
    // Parentheses may be absent or empty.
    const Case cases[] = {
        { "vesko://bitmaps(0)", true, "bitmaps", { 0 } },
        { "vesko://bitmaps(1,10000003)", true, "bitmaps", { 1, 10000003 } },
        { "vesko://objects(0,-1,2147483647)", true, "objects", { 0, -1, INT_MAX } },
        { "vesko://home", true, "home", {} },
        { "vesko://home()", true, "home", {} },
        { "vesko://bitmaps(1,x)", false, "", {} },
        { "vesko://bitmaps(1,)", false, "", {} },
        { "vesko://bitmaps(1 ,2)", false, "", {} },
        { "vesko://bitmaps(2147483648)", false, "", {} },
        { "vesko://bitmaps(1", false, "", {} },
        { "vesko://(1)", false, "", {} },
        { "http://bitmaps(1)", false, "", {} },
        { "", false, "", {} },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.link);
        DebugPageLink parsed;
        // On failure, page and args are left unchecked.
        ASSERT_EQ(parsePageLink(c.link, parsed), c.ok);
        if (c.ok) {
            EXPECT_EQ(parsed.page, c.page);
            EXPECT_EQ(parsed.args, c.args);
        }
    }
}

TEST(PageLinks, ArgumentsBeyondTheHandlersArrayAreDropped)
{
    std::string link = "vesko://many(";
    for (int i = 1; i <= 60; ++i)
        link += std::to_string(i) + (i < 60 ? "," : ")");
    DebugPageLink parsed;
    ASSERT_TRUE(parsePageLink(link, parsed));
    // Only the first DEBUG_PAGE_ARGS are kept. The last one kept therefore equals DEBUG_PAGE_ARGS.
    ASSERT_EQ(parsed.args.size(), size_t(DEBUG_PAGE_ARGS));
    EXPECT_EQ(parsed.args.back(), DEBUG_PAGE_ARGS);
}

std::vector<int> seenArgs;

void recordArgs(CDebugPageWriter* writer, int* args)
{
    // Exactly DEBUG_PAGE_ARGS ints are read, so the array the registry passes must be at least
    // that long.
    seenArgs.assign(args, args + DEBUG_PAGE_ARGS);
    writer->printf("%d", args[0]);
}

void otherPage(CDebugPageWriter* writer, int*)
{
    writer->printf("other");
}

TEST(PageRegistry, OpensTheNamedPageWithItsArgumentsPaddedWithZeros)
{
    CDebugPageRegistry registry;
    registry.add("bitmaps", "Show Bitmaps", 0, recordArgs);
    registry.add("bitmaps", "Again", 1, otherPage); // the first registration stays
    // A null title is allowed; the page is kept with hasTitle false and its flags.
    registry.add("home", nullptr, 1, otherPage);
    // A page with no name or no handler is not added, which leaves two pages.
    registry.add(nullptr, "no name", 0, otherPage);
    registry.add("nohandler", "x", 0, nullptr);

    ASSERT_EQ(registry.pages().size(), 2u);
    EXPECT_EQ(registry.pages()[0].title, "Show Bitmaps");
    EXPECT_FALSE(registry.pages()[1].hasTitle);
    EXPECT_EQ(registry.pages()[1].flags, 1);

    CHtmlPageWriter writer;
    // The handler prints args[0], which is 1.
    ASSERT_TRUE(registry.open("vesko://bitmaps(1,42)", writer));
    EXPECT_EQ(writer.html(), "1");
    // The two link integers are followed by zeros up to DEBUG_PAGE_ARGS.
    std::vector<int> expected(DEBUG_PAGE_ARGS, 0);
    expected[0] = 1;
    expected[1] = 42;
    EXPECT_EQ(seenArgs, expected);

    writer.clear();
    // Neither an unknown page nor a malformed link calls a handler or writes anything.
    EXPECT_FALSE(registry.open("vesko://sprites(0)", writer));
    EXPECT_FALSE(registry.open("vesko://bitmaps(", writer));
    EXPECT_EQ(writer.html(), "");
}

TEST(HtmlPageWriter, WritesTablesRowsAndCells)
{
    CHtmlPageWriter writer;
    // title both writes the h2 heading and sets pageTitle.
    writer.title("View Bitmap %d", 7);
    writer.beginTable();
    writer.beginRow();
    // This comes after beginRow, yet the attributes end up inside the tr tag. The opening tag is
    // therefore not finished before the first cell.
    writer.rowAttributes("align=center");
    writer.cell("<b>%s</b>", "Id");
    writer.cellWithAttributes("align=left", "%d", 5);
    writer.endRow();
    writer.beginRow();
    writer.beginCell();
    // The 100% comes from an argument, so its % is copied as text and not read as a directive.
    writer.printf("%s", "100%");
    writer.endCell();
    writer.endRow();
    writer.endTable();
    // writeLine appends the text followed by br and a newline.
    writer.writeLine("done");
    EXPECT_EQ(writer.pageTitle(), "View Bitmap 7");
    EXPECT_EQ(writer.html(),
        "<h2>View Bitmap 7</h2>\n<table border=1>\n<tr align=center><td><b>Id</b></td><td align=left>5</td></tr>\n"
        "<tr><td>100%</td></tr>\n</table>\ndone<br>\n");

    writer.clear();
    // Text printed between beginTitle and endTitle becomes the page title.
    writer.beginTitle();
    writer.printf("Class %s", "Main");
    writer.endTitle();
    EXPECT_EQ(writer.pageTitle(), "Class Main");
}

TEST(HtmlPageWriter, FormatResultsSurviveOneMoreFormatAndOneLink)
{
    CHtmlPageWriter writer;
    const char* first = writer.format("vesko://objects(1,%d)", 3000001);
    const char* second = writer.format("%d", 3000001);
    // first is still read after a second format and a link, which is the lifetime this test relies
    // on.
    const char* anchor = writer.link(first, second);
    EXPECT_STREQ(first, "vesko://objects(1,3000001)");
    EXPECT_STREQ(second, "3000001");
    EXPECT_STREQ(anchor, "<a href='vesko://objects(1,3000001)'>3000001</a>");
    // Long texts are not cut.
    std::string longText(5000, 'x');
    // 5000 characters must come back whole.
    EXPECT_EQ(std::string(writer.format("%s", longText.c_str())), longText);
}

TEST(HtmlPageWriter, PageLinksMarkTheCurrentPage)
{
    CHtmlPageWriter writer;
    // The arguments are the first entry, last entry, current entry and page size, then a pattern
    // for each page's start. 1..600 in pages of 250 gives 1-250, 251-500 and 501-600. The current
    // page, 251-500, is bold and not a link.
    writer.pageLinks(1, 600, 251, 250, "vesko://objects(0,%d)");
    EXPECT_EQ(writer.html(),
        "Pages: <a href='vesko://objects(0,1)'>1-250</a> <b>251-500</b> <a href='vesko://objects(0,501)'>501-600</a><br>\n");
    writer.clear();
    // One page gives no page line at all.
    writer.pageLinks(1, 250, 1, 250, "vesko://objects(0,%d)"); // one page: no links
    // A page size of 0 writes nothing.
    writer.pageLinks(1, INT_MAX, 1, 0, "vesko://objects(0,%d)"); // no page size: nothing
    EXPECT_EQ(writer.html(), "");

    // A list near INT_MAX entries long: the first, the last and the pages around the current one.
    writer.pageLinks(1, INT_MAX, 5001, 250, "vesko://objects(0,%d)");
    const std::string& html = writer.html();
    // Only a few pages are listed, so the line stays short.
    EXPECT_LT(html.size(), 4000u);
    EXPECT_NE(html.find("Pages: <a href='vesko://objects(0,1)'>1-250</a> ... "), std::string::npos) << html;
    EXPECT_NE(html.find("<b>5001-5250</b>"), std::string::npos) << html;
    // The pages listed reach back ten pages from the current one: 5001 - 2500 = 2501. 2251-2500 is
    // left out.
    EXPECT_NE(html.find("<a href='vesko://objects(0,2501)'>2501-2750</a>"), std::string::npos) << html;
    EXPECT_EQ(html.find("2251-2500"), std::string::npos) << html;
    // The last page starts at 2147483646 / 250 * 250 + 1 = 2147483501 and ends at INT_MAX, without
    // overflowing.
    EXPECT_NE(html.find(" ... <a href='vesko://objects(0,2147483501)'>2147483501-2147483647</a><br>"), std::string::npos)
        << html;
}

}
