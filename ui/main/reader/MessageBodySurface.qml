// The painted page of a message: the band its render thread painted, on
// white paper (the card's colour only when adapted to the dark theme),
// scrolling across when wider than the view, with the quoted-text and
// signature pills under it. Presses, moves and releases of the left button
// and Ctrl+C go to the render thread; the pointer takes the shape the page
// reports.
import QtQuick
import Kelvaran.Globals as K

Item {
    id: root
    property var message
    property real page_height: 0
    property real fold_height: 0
    property bool painted: false
    property bool foldable: false
    readonly property int lang: K.Language.language
    height: page_height + fold_height

    // A page is written for paper of its own: white, unless it was adapted
    // to the dark theme, whatever the card around it. Its fold row lies on
    // the same paper.
    Rectangle {
        objectName: "reader_body_surface"
        visible: root.painted
        width: parent.width
        height: root.page_height + root.fold_height
        radius: 4
        color: root.message && root.message.dark_applied ? K.Palette.colors.surface : K.Palette.colors.message_page
    }

    // A page wider than the view scrolls across; it never paints outside
    // its own area.
    Flickable {
        id: across
        objectName: "reader_body_across"
        width: parent.width
        height: root.page_height
        clip: true
        contentWidth: page.width
        contentHeight: height
        flickableDirection: Flickable.HorizontalFlick
        boundsBehavior: Flickable.StopAtBounds
        interactive: page.width > width + 0.5
        // A thin bar under a page wider than the view says where it stands.
        Rectangle {
            visible: across.interactive
            parent: across
            y: across.height - 3
            x: across.visibleArea.xPosition * across.width
            width: across.visibleArea.widthRatio * across.width
            height: 3
            radius: 1.5
            color: K.Palette.colors.border_strong
        }
    Item {
        id: page
        objectName: "reader_body_page"
        width: root.message && root.message.page_content_width > across.width ? root.message.page_content_width : across.width
        height: root.page_height
        clip: true
        // The painted page is announced by the message's text.
        Accessible.role: Accessible.StaticText
        Accessible.name: root.message ? root.message.plain_text : ""
        Accessible.description: K.SharedTexts.message_content_text(root.lang)
        Accessible.ignored: !root.painted || !root.visible
    // The band is drawn at its own size in logical pixels (its pixels over
    // the window's device scale); no band, no width.
    Image {
        id: band
        objectName: "reader_body_image"
        readonly property real scale_factor: K.Reader.scale_factor > 0 ? K.Reader.scale_factor : 1
        y: root.message ? root.message.band_top : 0
        width: status === Image.Ready && sourceSize.width > 0 ? sourceSize.width / scale_factor : 0
        height: status === Image.Ready && sourceSize.height > 0 ? sourceSize.height / scale_factor : 0
        source: root.message ? root.message.body_source : ""
        cache: false
        smooth: false
        asynchronous: false
    }
    // Presses, moves and releases of the left button go to the page's
    // render thread (selection, links); Ctrl+C copies what it selected.
    MouseArea {
        id: pointer
        objectName: "reader_body_pointer"
        enabled: root.painted
        anchors.fill: parent
        acceptedButtons: Qt.LeftButton
        hoverEnabled: true
        focus: true
        cursorShape: !root.message ? Qt.ArrowCursor
                     : root.message.body_cursor === 1 ? Qt.PointingHandCursor
                     : root.message.body_cursor === 2 ? Qt.IBeamCursor : Qt.ArrowCursor
        onPressed: (mouse) => {
            pointer.forceActiveFocus()
            K.Reader.body_pointer(root.message.index, 0, mouse.x, mouse.y, true,
                                        (mouse.modifiers & Qt.ShiftModifier) !== 0)
        }
        onReleased: (mouse) => K.Reader.body_pointer(root.message.index, 2, mouse.x, mouse.y, false,
                                                           (mouse.modifiers & Qt.ShiftModifier) !== 0)
        onPositionChanged: (mouse) => K.Reader.body_pointer(root.message.index, 1, mouse.x, mouse.y,
                                                                  pointer.pressed, false)
        Keys.onPressed: (event) => {
            if ((event.modifiers & Qt.ControlModifier) !== 0 && (event.text === "c" || event.text === "C"
                                                                 || event.key === Qt.Key_C)) {
                K.Reader.body_copy(root.message.index)
                event.accepted = true
            }
        }
    }
    }
    }
    // The fold row lies on the page's paper and never reaches past it,
    // however many pills it holds.
    Item {
        width: root.width
        height: root.height
        clip: true
        Loader {
            active: root.foldable
            x: 8
            y: root.page_height + 3
            width: root.width
            height: 20
            sourceComponent: BodyFoldRow { entry: root.message }
        }
    }
}
