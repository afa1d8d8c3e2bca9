// One open list: back to the lists and the export, the list's summary
// with where its commands by mail arrive, its mailings, then the forms that
// add subscribers (or the notice of a suspended list), the search with the
// status filter and the subscribers, paged by "Show more".
import Kelvaran.Globals
import QtQuick
import QtQuick.Layouts
import Kelvaran.Widgets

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
                ListSuspendedNotice {
                    suspended_at: root.list ? root.list.suspended_at : ""
                    suspended_reason: root.list ? root.list.suspended_reason : ""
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
                    checked: ListsGlobal.subscriber_status_filter === SubscriberStatusFilter.All
                    onClicked: ListsGlobal.filter_subscribers(SubscriberStatusFilter.All)
                }
                SubscriberFilterChip {
                    objectName: "filter_subscribed"
                    text: ListsTexts.filter_subscribed(Language.language)
                    checked: ListsGlobal.subscriber_status_filter === SubscriberStatusFilter.Subscribed
                    onClicked: ListsGlobal.filter_subscribers(SubscriberStatusFilter.Subscribed)
                }
                SubscriberFilterChip {
                    objectName: "filter_pending"
                    text: ListsTexts.filter_pending(Language.language)
                    checked: ListsGlobal.subscriber_status_filter === SubscriberStatusFilter.Pending
                    onClicked: ListsGlobal.filter_subscribers(SubscriberStatusFilter.Pending)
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
            sourceComponent: Component { SubscribersLoadingRow {} }
        }
        ListsPart {
            shown: root.error === "" && !(ListsGlobal.subscribers_loading && root.rows === 0)
            sourceComponent: Component { SubscriberListCard {} }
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
            sourceComponent: Component { ShowMoreSubscribersButton { remaining: ListsGlobal.subscribers_total - root.rows } }
        }
    }
}
