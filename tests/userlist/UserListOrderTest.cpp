#include <gtest/gtest.h>

#include <QByteArray>
#include <vector>

#include "userlist/UserListColumns.h"
#include "userlist/UserListOrder.h"
#include "userlist/UserNameIndex.h"
#include "userlist/UserRows.h"

namespace tarnbeck::userlist {
namespace {

// The collation is opened by the first sort that compares texts, never before: a start-up
// that fills the list in log-on order does not load it, nor do the sorts by number, date
// and time.
TEST(UserListOrderTest, OpensTheCollationOnlyForASortByText) {
    const struct {
        int column;
        bool opens;
    } cases[] = {{ColBlank, false}, {ColSeq, false}, {ColDate, false},
                 {ColTime, false},  {ColName, true}, {ColComputer, true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.column);
        UserRows rows;
        UserNameIndex names;
        for (const char* name : {"b", "a", "c"}) {
            rows.Append(QByteArray(name), "20240101 08:00:00", QByteArray("PC-") + name);
            names.Note(QByteArray(name));
        }
        names.Build(rows);
        UserListOrder order;
        order.Update(rows, names);  // the fill, in log-on order
        EXPECT_FALSE(order.CollationOpened());

        order.Choose(c.column, false);
        order.Update(rows, names);
        EXPECT_EQ(order.CollationOpened(), c.opens);
    }
}

}  // namespace
}  // namespace tarnbeck::userlist
