#pragma once

namespace tarnbeck::userlist {

// The six columns of the users list, in the order they are shown.
enum UserListColumn : int { ColBlank = 0, ColSeq, ColName, ColDate, ColTime, ColComputer };
inline constexpr int UserListColumnCount = 6;

}  // namespace tarnbeck::userlist
