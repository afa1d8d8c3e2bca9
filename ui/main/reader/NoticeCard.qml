// The warning about a message at the top of its content: an amber card, or
// a red one for a danger, with the warning and a "Why?" link that unfolds
// the reasons inside the card.
import QtQuick
import QtQuick.Layouts
import Kelvaran.Globals as K
import Kelvaran.Widgets

Rectangle {
    id: root
    objectName: "reader_warning"
    property string notice_text: ""
    property bool notice_severe: false
    property var notice_reasons: []
    // The width the title and the reasons wrap from, given by the message
    // card: the title takes it less the icon, the link and their gaps, each
    // reason less the card's insets; neither drops under 60 px.
    property real text_width: 400
    // The explanation is the card's own: lost when the card goes.
    property bool expanded: false
    readonly property int lang: K.Language.language
    readonly property color ink: notice_severe ? K.Palette.colors.danger_text : K.Palette.colors.warning_text

    implicitHeight: content.implicitHeight + 12
    radius: 8
    border.width: 1
    border.color: notice_severe ? K.Palette.colors.danger_card_outline : K.Palette.colors.warning_card_border
    color: notice_severe ? K.Palette.colors.danger_fill : K.Palette.colors.warning_fill

    ColumnLayout {
        id: content
        x: 12
        y: 6
        width: root.width - 24
        spacing: 8
        RowLayout {
            Layout.fillWidth: true
            spacing: 8
            Icon {
                source: "alert_triangle"
                size: 15
                tint: root.notice_severe ? K.Palette.colors.danger_icon : K.Palette.colors.warning_icon
                Layout.alignment: Qt.AlignTop
                Layout.topMargin: 2
            }
            Text {
                objectName: "reader_warning_title"
                text: root.notice_text
                textFormat: Text.PlainText
                wrapMode: Text.Wrap
                font.pixelSize: 13
                color: root.ink
                Layout.preferredWidth: Math.max(60, root.text_width - 24 - 15 - 8 - link.implicitWidth - 8)
                Accessible.role: Accessible.StaticText
                Accessible.name: text
            }
            Item {
                id: link
                objectName: "reader_warning_why"
                // Whole pixels, so that the title beside it ends 8 px before it.
                implicitWidth: Math.ceil(why.implicitWidth)
                implicitHeight: why.implicitHeight
                Layout.fillHeight: true
                Accessible.role: Accessible.Button
                Accessible.name: why.text
                Accessible.onPressAction: root.expanded = !root.expanded
                Text {
                    id: why
                    objectName: "reader_warning_why_text"
                    anchors.centerIn: parent
                    text: K.SharedTexts.why_text(root.lang)
                    textFormat: Text.PlainText
                    font.pixelSize: 13
                    color: root.ink
                    Accessible.role: Accessible.StaticText
                    Accessible.name: text
                }
                Rectangle {
                    y: parent.height - 3
                    width: parent.width
                    height: 1
                    color: root.ink
                }
                MouseArea {
                    anchors.fill: parent
                    cursorShape: Qt.PointingHandCursor
                    onClicked: root.expanded = !root.expanded
                }
            }
        }
        // The reasons exist only while unfolded.
        Loader {
            active: root.expanded
            visible: active
            Layout.fillWidth: true
            Layout.preferredHeight: item ? item.implicitHeight : 0
            sourceComponent: WarningReasonsSection {
                reasons: root.notice_reasons
                text_width: root.text_width
            }
        }
    }

    // What unfolds: "Why this warning?" and each reason in model order.
    component WarningReasonsSection: ColumnLayout {
        id: section
        property var reasons: []
        property real text_width: 400
        spacing: 8
        Text {
            text: K.SharedTexts.why_warning_text(K.Language.language)
            textFormat: Text.PlainText
            font.pixelSize: 12
            font.weight: Font.Bold
            color: K.Palette.colors.text_primary
            Layout.fillWidth: true
            Accessible.role: Accessible.StaticText
            Accessible.name: text
        }
        Repeater {
            model: section.reasons
            delegate: WarningReasonItem { text_width: section.text_width }
        }
    }
    // One reason: its bold title, then its detail when it has one.
    component WarningReasonItem: ColumnLayout {
        id: reason
        required property var modelData
        // Each reason wraps from the card's text width less its insets.
        property real text_width: 400
        spacing: 2
        Layout.fillWidth: true
        Text {
            objectName: "reader_warning_reason_title"
            text: modelData.title
            textFormat: Text.PlainText
            wrapMode: Text.Wrap
            font.pixelSize: 13
            font.weight: Font.Bold
            color: K.Palette.colors.text_primary
            Layout.preferredWidth: Math.max(60, reason.text_width - 24)
            Accessible.role: Accessible.StaticText
            Accessible.name: text
        }
        // The detail exists only when the reason has one.
        Loader {
            active: reason.modelData.detail !== ""
            visible: active
            Layout.preferredWidth: Math.max(60, reason.text_width - 24)
            Layout.preferredHeight: item ? item.implicitHeight : 0
            sourceComponent: Text {
                objectName: "reader_warning_reason_detail"
                width: Math.max(60, reason.text_width - 24)
                text: reason.modelData.detail
                textFormat: Text.PlainText
                wrapMode: Text.Wrap
                font.pixelSize: 13
                color: K.Palette.colors.text_secondary
                Accessible.role: Accessible.StaticText
                Accessible.name: text
            }
        }
    }
}
