// A one-line card that offers to continue a reply draft: its status, the
// draft's first line, "Resume", and optionally the bin that throws it away.
// A click anywhere else on the card resumes it.
import Kelvaran.Globals
import QtQuick
import QtQuick.Layouts
import Kelvaran.Widgets

Item {
    id: root
    property real available_width: width
    property string badge_text: ReplyTexts.draft_elsewhere_title(Language.language)
    property string draft_label: ""
    property bool can_discard: false
    readonly property string resume_text: ReplyTexts.resume_draft_text(Language.language).split("%1").join(draft_label)
    readonly property real card_width: Math.min(available_width - 32, 576)
    signal resume()
    signal discard()

    height: 44

    Rectangle {
        objectName: "draft_resume_card"
        x: root.available_width - root.card_width
        width: root.card_width
        height: 44
        radius: 16
        border.width: 1
        border.color: Palette.colors.accent_border
        color: Palette.colors.surface
        Accessible.role: Accessible.Button
        Accessible.name: root.resume_text
        Accessible.onPressAction: root.resume()

        Rectangle {
            anchors.fill: parent
            radius: 16
            color: touch.containsMouse ? Palette.colors.hover_background : "transparent"
        }
        MouseArea {
            id: touch
            anchors.fill: parent
            hoverEnabled: true
            cursorShape: Qt.PointingHandCursor
            onClicked: root.resume()
        }
        RowLayout {
            x: 12
            width: parent.width - 24
            height: 44
            spacing: 8
            Text {
                textFormat: Text.PlainText
                Layout.preferredHeight: 44
                text: root.badge_text
                font.pointSize: 13.5 * 0.75
                font.weight: Font.DemiBold
                color: Palette.colors.draft_badge_text
                verticalAlignment: Text.AlignVCenter
                Accessible.ignored: true
            }
            // The draft's words, cut at the end (the card's name adds
            // "Resume draft: " for assistive technology).
            Text {
                objectName: "draft_resume_subject"
                textFormat: Text.PlainText
                Layout.fillWidth: true
                Layout.minimumWidth: 0
                Layout.preferredHeight: 44
                text: root.draft_label
                font.pointSize: 13.5 * 0.75
                color: Palette.colors.text_primary
                elide: Text.ElideRight
                maximumLineCount: 1
                verticalAlignment: Text.AlignVCenter
                Accessible.ignored: true
            }
            Text {
                textFormat: Text.PlainText
                Layout.preferredHeight: 44
                text: SharedTexts.resume_label(Language.language)
                font.pointSize: 12.5 * 0.75
                font.weight: Font.DemiBold
                color: Palette.colors.link
                verticalAlignment: Text.AlignVCenter
                Accessible.ignored: true
            }
            // The bin exists only on a card whose draft may be thrown away.
            Loader {
                active: root.can_discard
                visible: active
                Layout.minimumWidth: 28
                Layout.preferredWidth: 28
                Layout.maximumWidth: 28
                Layout.preferredHeight: 28
                sourceComponent: SquareIconButton {
                    objectName: "draft_discard"
                    size: 28
                    icon: "trash"
                    icon_color: Palette.colors.text_secondary
                    accessible_label: SharedTexts.delete_draft_label(Language.language)
                    onClicked: root.discard()
                }
            }
        }
    }
}
