// The line between the inbox groups and the accounts of the "Inboxes" box.
import QtQuick

SidebarDivider {
    height: 9
    line_y: 4
}
