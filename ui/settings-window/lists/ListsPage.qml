// The "My mailing lists" page of the maker-account area: the back header,
// the notice of the last list action, then the overview of the lists while
// none is open, or the open list's detail. Each time the page is made it
// asks for the lists again.
import Kelvaran.Globals
import QtQuick
import QtQuick.Layouts
import Kelvaran.Widgets

Item {
    id: root
    objectName: "lists_page"
    readonly property int selected: ListsGlobal.selected_list
    readonly property int count: ListsGlobal.lists ? ListsGlobal.lists.count : 0
    readonly property int kind: ListsGlobal.notice_kind
    // The failures show as an alert.
    readonly property bool lists_notice_is_alert: kind >= ListsNoticeKind.ExportFailed

    implicitHeight: column.implicitHeight
    Component.onCompleted: ListsGlobal.load_lists()

    // The notice line's text for a notice kind and its variable part.
    function lists_notice_text(kind, text, language) {
        if (kind === ListsNoticeKind.Added) return TextFill.fill(ListsTexts.notice_added(language), [text])
        if (kind === ListsNoticeKind.Unsubscribed) return TextFill.fill(ListsTexts.notice_unsubscribed(language), [text])
        if (kind === ListsNoticeKind.Exported) return ListsTexts.notice_exported(language)
        if (kind === ListsNoticeKind.ExportFailed) return TextFill.fill(ListsTexts.notice_export_failed(language), [text])
        if (kind === ListsNoticeKind.Failed) return text
        return ""
    }

    ColumnLayout {
        id: column
        width: root.width
        spacing: 16
        SettingsBackHeader {
            objectName: "lists_back"
            Layout.fillWidth: true
            Layout.preferredHeight: 44
            title: ListsTexts.page_title(Language.language)
            onClicked: ListsGlobal.close_lists_view()
        }
        SettingsStatusBadge {
            objectName: "lists_notice"
            Layout.fillWidth: true
            alert: root.lists_notice_is_alert
            text: root.lists_notice_text(root.kind, ListsGlobal.notice_text, Language.language)
        }
        Loader {
            objectName: "lists_view_host"
            Layout.fillWidth: true
            Layout.preferredHeight: item ? item.implicitHeight : 0
            visible: active
            active: root.selected < 0 || root.selected < root.count
            sourceComponent: root.selected < 0 ? overview : detail
        }
    }
    Component { id: overview; MailingListsOverview {} }
    Component { id: detail; ListDetailView {} }
}
