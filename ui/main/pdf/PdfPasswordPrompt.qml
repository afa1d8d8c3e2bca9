// The password of a protected PDF: a heading, after a refused password the
// reason in red, and the input with its Verify button. Enter and Verify hand
// the typed text to the viewer's logic, an empty one included.
import QtQuick
import QtQuick.Layouts
import Kelvaran.Globals as K
import Kelvaran.Widgets

Item {
    id: root
    objectName: "pdf_password_prompt"
    property string password_text: ""
    signal password_edited(string value)
    readonly property int lang: K.Language.language

    function submit() { K.PdfViewer.pdf_submit_password(input.text) }

    ColumnLayout {
        x: 32
        width: root.width - 64
        anchors.verticalCenter: parent.verticalCenter
        spacing: 12
        Text {
            Layout.fillWidth: true
            text: K.SharedTexts.password_field_label(root.lang)
            textFormat: Text.PlainText
            horizontalAlignment: Text.AlignHCenter
            font.pixelSize: 14
            font.weight: Font.DemiBold
            color: K.Palette.colors.text_primary
            Accessible.role: Accessible.StaticText
            Accessible.name: text
        }
        // After a refused password only: its reason, whatever it says.
        Loader {
            active: K.PdfViewer.pdf_error_kind === K.PdfPasswordState.Wrong
            visible: active
            Layout.fillWidth: true
            sourceComponent: Text {
                objectName: "pdf_password_error"
                text: K.PdfViewer.pdf_error_text
                textFormat: Text.PlainText
                horizontalAlignment: Text.AlignHCenter
                font.pixelSize: 13
                color: K.Palette.colors.danger_text
                Accessible.role: Accessible.StaticText
                Accessible.name: text
            }
        }
        RowLayout {
            Layout.alignment: Qt.AlignHCenter
            spacing: 8
            PlainInput {
                id: input
                objectName: "pdf_password_input"
                Layout.preferredWidth: 260
                Layout.minimumWidth: 260
                Layout.maximumWidth: 260
                Layout.preferredHeight: 36
                password: true
                text: root.password_text
                onEdited: (value) => root.password_edited(value)
                onAccepted: root.submit()
            }
            PushButton {
                objectName: "pdf_password_verify"
                Layout.alignment: Qt.AlignBottom
                kind: PushButton.Primary
                label: K.SharedTexts.verify_label(root.lang)
                onClicked: root.submit()
            }
        }
    }
}
