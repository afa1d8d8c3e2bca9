// The last conversation measurement: a button that copies the whole
// report to the clipboard, and the report itself, read-only.
import Kelvaran.Globals
import QtQuick
import Kelvaran.Widgets

Item {
    id: root
    implicitHeight: 16 + 32 + 10 + report.implicitHeight + 16

    SettingsButton {
        objectName: "copy_report"
        x: 16
        y: 16
        width: Math.max(40, Math.min(root.width - 32, implicitWidth))
        icon: "copy"
        text: GeneralSettingsTexts.copy_report(Language.language)
        onClicked: {
            report.selectAll()
            report.copy()
        }
    }
    TextEdit {
        id: report
        objectName: "report_text"
        x: 16
        y: 16 + 32 + 10
        width: Math.max(0, root.width - 32)
        text: SettingsState.diagnostics_report
        textFormat: TextEdit.PlainText
        readOnly: true
        selectByMouse: true
        wrapMode: TextEdit.Wrap
        font.family: "monospace"
        // 11.5 px as a point size at 0.75 pt a pixel.
        font.pointSize: 11.5 * 0.75
        color: Palette.colors.text_primary
        Accessible.role: Accessible.EditableText
        Accessible.readOnly: true
    }
}
