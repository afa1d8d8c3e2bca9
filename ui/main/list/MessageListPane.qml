// The message list of the list pane: the rows of the main window's
// `messages` model, 81 px each, created only while visible, with the
// load-more entry below them while a further page can be fetched. Row
// requests go to the list handlers through the `MailList` global.
import Kelvaran.Globals
import QtQuick
import QtQuick.Layouts

Item {
    id: root
    property var messages: null
    property int selected_index: -1
    property bool list_loading: false
    property bool has_more_messages: false
    signal load_more()
    signal focus_list()
    signal menu_requested(real x, real y)

    readonly property real list_width: Math.max(50, width)
    readonly property alias list: list_view

    ColumnLayout {
        anchors.fill: parent
        spacing: 0

        ListView {
            id: list_view
            objectName: "message_list_view"
            Layout.fillWidth: true
            Layout.fillHeight: true
            clip: true
            model: root.messages
            boundsBehavior: Flickable.StopAtBounds
            reuseItems: false
            cacheBuffer: 324
            Accessible.role: Accessible.List
            delegate: MessageListRow {
                required property int index
                required property var model
                row: model.row
                selected: index === root.selected_index
                row_width: root.list_width
                onClicked: function(ctrl_or_meta, shift) {
                    root.focus_list()
                    MailList.row_clicked(index, ctrl_or_meta, shift)
                }
                onCheck_toggled: {
                    root.focus_list()
                    MailList.row_check_toggled(index)
                }
                onContext_requested: function(x, y) {
                    MailList.row_menu_requested(index)
                    root.menu_requested(x, y)
                }
            }
        }

        LoadMoreEntry {
            visible: root.has_more_messages
            Layout.fillWidth: true
            Layout.preferredHeight: root.has_more_messages ? 48 : 0
            loading: root.list_loading
            onLoad_more: root.load_more()
        }
    }
}
