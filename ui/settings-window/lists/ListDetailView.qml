// One open list: back to the lists and the export, the list's summary
// with where its commands by mail arrive, its mailings, then the forms that
// add subscribers (or the notice of a suspended list), the search with the
// status filter and the subscribers, paged by "Show more".
import Kelvaran.Globals
import QtQuick
import QtQuick.Layouts
import Kelvaran.Settings

Item {
    id: root
    objectName: "list_detail"
    // Read again whenever the lists' rows are replaced or changed.
    property int revision: 0
    readonly property var list: revision >= 0 && ListsGlobal.lists && ListsGlobal.selected_list >= 0
                                && ListsGlobal.selected_list < ListsGlobal.lists.count
                                ? ListsGlobal.lists.get(ListsGlobal.selected_list) : null
    readonly property string name: list ? list.name : ""
    readonly property string sender_name: list ? list.sender_name : ""
    readonly property string sender_address: list ? list.sender_address : ""
    readonly property string reply_to: list ? list.reply_to : ""
    readonly property string command_address: list ? list.command_address : ""
    readonly property int active: list ? list.active : 0
    readonly property int pending: list ? list.pending : 0
    readonly property int bounced: list ? list.bounced : 0
    readonly property bool suspended: list ? list.suspended : false
    readonly property int rows: ListsGlobal.subscribers ? ListsGlobal.subscribers.count : 0
    readonly property int mailing_count: ListsGlobal.mailings ? ListsGlobal.mailings.count : 0
    readonly property string error: ListsGlobal.subscribers_error

    implicitHeight: column.implicitHeight

    Connections {
        target: ListsGlobal.lists
        function onModelReset() { root.revision++ }
        function onDataChanged() { root.revision++ }
    }

    component SubscriberFilterChip: Item {
        id: chip
        property string text: ""
        property bool checked: false
        signal clicked()
        implicitWidth: label.implicitWidth + 26
        implicitHeight: 28
        Layout.preferredWidth: implicitWidth
        Layout.preferredHeight: 28
        // A toggle button: read as a button with its label, and whether it
        // is the chosen filter.
        Accessible.role: Accessible.Button
        Accessible.name: text
        Accessible.checkable: true
        Accessible.checked: checked
        Accessible.onPressAction: chip.clicked()
        Accessible.onToggleAction: chip.clicked()
        Rectangle {
            anchors.fill: parent
            radius: 14
            color: chip.checked ? Palette.colors.selected_background
                   : touch.containsMouse ? Palette.colors.hover_background : "transparent"
            border.width: 1
            border.color: chip.checked ? Palette.colors.accent_fixed : Palette.colors.border_strong
        }
        Text {
            id: label
            anchors.centerIn: parent
            text: chip.text
            textFormat: Text.PlainText
            font: Fonts.font("Nunito", 12.5, 400)
            color: chip.checked ? Palette.colors.link : Palette.colors.text_secondary
            Accessible.ignored: true
        }
        MouseArea {
            id: touch
            anchors.fill: parent
            hoverEnabled: true
            cursorShape: Qt.PointingHandCursor
            onClicked: chip.clicked()
        }
    }

    ColumnLayout {
        id: column
        width: root.width
        spacing: 16
        RowLayout {
            Layout.fillWidth: true
            Layout.preferredHeight: 32
            spacing: 8
            SettingsButton {
                objectName: "list_back_button"
                Layout.minimumWidth: 40
                icon: "arrow_left"
                text: ListsTexts.back_lists(Language.language)
                onClicked: ListsGlobal.back_to_lists()
            }
            Item { Layout.fillWidth: true }
            SettingsButton {
                objectName: "list_export_button"
                Layout.minimumWidth: 40
                icon: "download"
                text: ListsTexts.export_button(Language.language)
                onClicked: ListsGlobal.export_subscribers()
            }
        }
        ListsCard {
            objectName: "list_summary_card"
            Layout.fillWidth: true
            Layout.preferredHeight: implicitHeight
            Text {
                objectName: "list_name"
                Layout.fillWidth: true
                text: root.name
                textFormat: Text.PlainText
                elide: Text.ElideRight
                font: Fonts.font("Nunito", 16, 700)
                color: Palette.colors.text_primary
                Accessible.role: Accessible.StaticText
                Accessible.name: text
            }
            Text {
                objectName: "list_sender_line"
                Layout.fillWidth: true
                text: root.sender_name + " <" + root.sender_address + ">"
                      + (root.reply_to !== "" ? TextFill.fill(ListsTexts.replies_to(Language.language), [root.reply_to]) : "")
                textFormat: Text.PlainText
                elide: Text.ElideRight
                font: Fonts.font("Nunito", 12.5, 400)
                color: Palette.colors.text_muted
                Accessible.role: Accessible.StaticText
                Accessible.name: text
            }
            Text {
                objectName: "list_counts"
                Layout.fillWidth: true
                text: SettingsStrings.subscriber_count(root.active, Language.language)
                      + (root.pending > 0 ? ListsTexts.awaiting_part(Language.language).replace("%1", root.pending) : "")
                      + (root.bounced > 0 ? ListsTexts.bounced_part(Language.language).replace("%1", root.bounced) : "")
                textFormat: Text.PlainText
                wrapMode: Text.WordWrap
                font: Fonts.font("Nunito", 13, 400)
                color: Palette.colors.text_secondary
                Accessible.role: Accessible.StaticText
                Accessible.name: text
            }
            ListsPart {
                shown: root.command_address !== ""
                sourceComponent: Component { ListInfoPanel { address: root.command_address } }
            }
        }
        ListsPart {
            shown: root.mailing_count > 0
            sourceComponent: Component { MailingsSection {} }
        }
        ListsPart {
            shown: root.suspended
            sourceComponent: Component {
                Rectangle {
                    objectName: "list_suspended_notice"
                    implicitHeight: suspended_text.implicitHeight + 24
                    radius: 8
                    color: Palette.colors.danger_background
                    border.width: 1
                    border.color: Palette.colors.lists_suspended_border
                    Text {
                        id: suspended_text
                        x: 12
                        y: 12
                        width: parent.width - 24
                        text: root.list ? TextFill.fill(ListsTexts.suspended_notice(Language.language),
                                                        [root.list.suspended_at, root.list.suspended_reason]) : ""
                        textFormat: Text.PlainText
                        wrapMode: Text.WordWrap
                        font: Fonts.font("Nunito", 13, 400)
                        color: Palette.colors.danger_text
                        Accessible.role: Accessible.StaticText
                        Accessible.name: text
                    }
                }
            }
        }
        ListsPart {
            shown: !root.suspended
            sourceComponent: Component { AddSubscriberForm {} }
        }
        ListsPart {
            shown: !root.suspended
            sourceComponent: Component { CsvImportCard {} }
        }
        RowLayout {
            Layout.fillWidth: true
            Layout.preferredHeight: 36
            spacing: 8
            SettingsTextField {
                objectName: "subscriber_search"
                Layout.fillWidth: true
                Layout.preferredHeight: 36
                placeholder: ListsTexts.search_placeholder(Language.language)
                label: ListsTexts.search_label(Language.language)
                text: ListsGlobal.subscriber_search
                onEdited: function (value) { ListsGlobal.subscriber_search_edited(value) }
            }
            RowLayout {
                objectName: "subscriber_filter"
                Layout.alignment: Qt.AlignTop
                Layout.topMargin: 4
                spacing: 4
                Accessible.role: Accessible.Grouping
                Accessible.name: ListsTexts.filter_label(Language.language)
                SubscriberFilterChip {
                    objectName: "filter_all"
                    text: ListsTexts.filter_all(Language.language)
                    checked: ListsGlobal.subscriber_status_filter === 0
                    onClicked: ListsGlobal.filter_subscribers(0)
                }
                SubscriberFilterChip {
                    objectName: "filter_subscribed"
                    text: ListsTexts.filter_subscribed(Language.language)
                    checked: ListsGlobal.subscriber_status_filter === 1
                    onClicked: ListsGlobal.filter_subscribers(1)
                }
                SubscriberFilterChip {
                    objectName: "filter_pending"
                    text: ListsTexts.filter_pending(Language.language)
                    checked: ListsGlobal.subscriber_status_filter === 2
                    onClicked: ListsGlobal.filter_subscribers(2)
                }
            }
        }
        SettingsStatusBadge {
            objectName: "subscribers_error_line"
            Layout.fillWidth: true
            alert: true
            text: root.error
        }
        ListsPart {
            shown: ListsGlobal.subscribers_loading && root.rows === 0 && root.error === ""
            sourceComponent: Component {
                ListsLoadingRow {
                    objectName: "subscribers_loading_row"
                    text: SettingsStrings.loading_subscribers(Language.language)
                }
            }
        }
        ListsPart {
            shown: root.error === "" && !(ListsGlobal.subscribers_loading && root.rows === 0)
            sourceComponent: Component {
                Rectangle {
                    objectName: "subscribers_card"
                    implicitHeight: subscriber_rows.implicitHeight + 2
                    radius: 12
                    color: Palette.colors.surface
                    border.width: 1
                    border.color: Palette.colors.border_subtle
                    clip: true
                    // The rows start at the card's top edge; the 2 px the card
                    // adds to them stay below the last one.
                    ColumnLayout {
                        id: subscriber_rows
                        y: 0
                        width: parent.width
                        spacing: 0
                        Accessible.role: Accessible.List
                        Accessible.name: ListsTexts.subscribers_label(Language.language)
                        Repeater {
                            model: ListsGlobal.subscribers
                            delegate: SubscriberRow {
                                Layout.fillWidth: true
                            }
                        }
                        ListsPart {
                            shown: root.rows === 0
                            sourceComponent: Component {
                                SettingsMutedText {
                                    objectName: "subscribers_empty"
                                    text: ListsGlobal.subscriber_search !== "" ? ListsTexts.empty_match(Language.language)
                                                                               : ListsTexts.empty_none(Language.language)
                                }
                            }
                        }
                    }
                }
            }
        }
        // Centred in the view at its natural width, never wider than the
        // view nor narrower than 40, and never starting left of the view.
        ListsPart {
            readonly property real button_width: item ? Math.max(40, Math.min(item.implicitWidth, root.width)) : 0
            shown: ListsGlobal.subscribers_total > root.rows
            Layout.fillWidth: false
            Layout.alignment: Qt.AlignLeft
            Layout.leftMargin: Math.max(0, (root.width - button_width) / 2)
            Layout.minimumWidth: 40
            Layout.preferredWidth: button_width
            sourceComponent: Component {
                SettingsButton {
                    objectName: "show_more_subscribers"
                    enabled: !ListsGlobal.subscribers_loading
                    text: ListsTexts.show_more(Language.language).replace("%1", ListsGlobal.subscribers_total - root.rows)
                    onClicked: ListsGlobal.show_more_subscribers()
                }
            }
        }
    }
}
