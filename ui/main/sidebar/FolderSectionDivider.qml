// The line above the folders of the shown mailbox.
import QtQuick

SidebarDivider {
    height: 17
    line_y: 8
}
