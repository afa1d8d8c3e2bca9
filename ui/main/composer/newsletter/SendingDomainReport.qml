// The verdict on a newsletter's sending domain at the foot of the
// newsletter card: a chevron and "Domain example.org: ready for bulk
// sending" (or "needs fixing before sending"), and under it, while open,
// one line per check with its mark, name and detail. The open state lives
// in the composer, so it survives the card being removed and shown again.
import Kelvaran.Globals
import QtQuick
import Kelvaran.Widgets

Column {
    id: root
    property string sending_domain: ""
    property bool sending_domain_ready: false
    // Three parallel lists, row i of each describing check i: its name, its
    // status (0 passed, 1 warning, other failed) and its detail. A list
    // shorter than the names leaves its missing entries passed or empty.
    property var labels: null
    property var statuses: null
    property var details: null
    property bool expanded: false
    signal toggled()

    readonly property real language: Language.language
    readonly property color tone: sending_domain_ready ? Palette.colors.success_text : Palette.colors.danger
    readonly property string title: SharedTexts.domain_bulk_status_text(sending_domain, sending_domain_ready, language)
    // 4 px over the status line, 4 between it and the checks, none below.
    topPadding: 4
    spacing: 4

    function status_at(i) {
        const row = statuses && i < statuses.count ? statuses.get(i) : null
        return row && row.status !== undefined ? row.status : 0
    }
    function detail_at(i) {
        const row = details && i < details.count ? details.get(i) : null
        return row && row.detail !== undefined ? row.detail : ""
    }

    Item {
        id: header
        objectName: "domain_check_header"
        width: root.width
        height: heading.implicitHeight + 2
        Accessible.role: Accessible.Button
        Accessible.name: root.title
        // Qt 6.4 gives a QML item no expanded state: the open state of the
        // list is reported as the header's checked state.
        Accessible.checkable: true
        Accessible.checked: root.expanded
        Accessible.onPressAction: root.toggled()
        Icon {
            source: root.expanded ? "chevron_down" : "chevron_right"
            size: 12
            tint: root.tone
            y: (header.height - 12) / 2
            Accessible.ignored: true
        }
        Text {
            id: heading
            objectName: "domain_check_title"
            x: 12 + 6
            width: Math.max(0, root.width - x)
            text: root.title
            textFormat: Text.PlainText
            wrapMode: Text.WordWrap
            font.pointSize: 12.5 * 0.75
            font.weight: Font.DemiBold
            color: root.tone
            Accessible.role: Accessible.StaticText
            Accessible.name: text
        }
        MouseArea {
            anchors.fill: parent
            cursorShape: Qt.PointingHandCursor
            onClicked: root.toggled()
        }
    }
    Loader {
        active: root.expanded
        visible: active
        width: root.width
        sourceComponent: SendingDomainDetails {
            width: root.width
            report: root
        }
    }
}
