// Why the shown PDF could not be opened: the logic's text as it is,
// wrapped at words 32 px from either side and centred line by line in the
// middle of the content area, 32 px clear of its top and bottom: a text
// taller than the room between them starts 32 px down rather than above
// the area.
import QtQuick
import Kelvaran.Globals as K

Item {
    Text {
        objectName: "pdf_error"
        x: 32
        width: parent.width - 64
        y: Math.max(32, (parent.height - height) / 2)
        text: K.PdfViewer.pdf_error_text
        textFormat: Text.PlainText
        wrapMode: Text.WordWrap
        horizontalAlignment: Text.AlignHCenter
        font.pixelSize: 14
        color: K.Palette.colors.text_secondary
        Accessible.role: Accessible.StaticText
        Accessible.name: text
    }
}
