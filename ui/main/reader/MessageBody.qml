// The body of a loaded message: the band of its page painted by the
// message's render thread at device resolution, or what stands in for it
// while it loads or when it failed. Tells the reader its width and which
// part of the page is on screen.
import QtQuick
import QtQml.Models
import Kelvaran.Globals as K

Item {
    id: root
    objectName: "reader_body"
    property var entry
    // The list the conversation scrolls in.
    property Flickable view
    readonly property int lang: K.Language.language

    readonly property bool text_shown: entry ? entry.text_shown : false
    readonly property bool painted: entry ? entry.body_source !== "" : false
    // Until the message is there the column shows its loading or failure
    // row above the body, which then takes no room; once it is there, the
    // page keeps a place of its own until its first band is painted.
    readonly property bool fetched: entry ? entry.load_state === 3 || (entry.load_state !== 2 && entry.notice_text !== "") : false
    readonly property real page_height: text_shown ? (plain.item ? plain.item.implicitHeight : 0)
                                      : (entry && entry.page_height > 0 ? entry.page_height : fetched ? 60 : 0)
    // The row of fold pills under a painted page that has quoted text or a
    // signature to fold.
    readonly property bool foldable: painted && !text_shown && (entry.has_quoted_text || entry.has_signature)
    readonly property real fold_height: foldable ? 26 : 0
    implicitHeight: page_height + fold_height + (dark_link.active ? 4 + 24 : 0)

    // A page is written for paper of its own: white, unless it was adapted
    // to the dark theme, whatever the card around it. Its fold row lies on
    // the same paper.
    Rectangle {
        objectName: "reader_body_surface"
        visible: root.painted && !root.text_shown
        width: parent.width
        height: root.page_height + root.fold_height
        radius: 4
        color: root.entry && root.entry.dark_applied ? K.Palette.colors.surface : K.Palette.colors.message_page
    }

    function report_region() {
        if (!root.entry || !root.view)
            return
        // From the page's top, which is 0 while the page starts below the
        // visible area: its first screen is painted before it comes in.
        const top = Math.max(0, root.view.contentY - root.mapToItem(root.view.contentItem, 0, 0).y)
        K.Reader.body_viewport_changed(root.entry.index, top, top + root.view.height)
    }
    // The page moves under the view with a scroll, with the view's height,
    // and with every move of an item between the body and the view's
    // content (a card above that grows or folds, a banner that opens over
    // the body): each tells the reader the band on screen again, or a band
    // of the page that came into view would stay unpainted.
    property var carriers: []
    Instantiator {
        model: root.carriers
        delegate: Connections {
            required property var modelData
            target: modelData
            function onYChanged() { root.report_region() }
        }
    }
    Connections {
        target: root.view
        function onContentYChanged() { root.report_region() }
        function onHeightChanged() { root.report_region() }
    }
    onYChanged: report_region()
    onWidthChanged: if (entry && width > 0) K.Reader.body_width_changed(entry.index, width)
    Component.onCompleted: {
        const up = []
        if (root.view)
            for (let p = root.parent; p && p !== root.view.contentItem; p = p.parent)
                up.push(p)
        carriers = up
        if (entry && width > 0)
            K.Reader.body_width_changed(entry.index, width)
        report_region()
    }

    // The message as selectable text, under the notice of a page given up
    // for it; "(empty message)" when it has none.
    component PlainTextBodyView: Column {
        width: parent ? parent.width : 0
        spacing: 6
        Text {
            objectName: "reader_text_notice"
            visible: text !== ""
            width: parent.width
            text: root.entry.text_notice
            textFormat: Text.PlainText
            wrapMode: Text.Wrap
            font.pixelSize: 13
            color: K.Palette.colors.text_secondary
            Accessible.role: Accessible.StaticText
            Accessible.name: text
            Accessible.ignored: !visible
        }
        Flickable {
            id: text_across
            objectName: "reader_text_across"
            width: parent.width
            height: text_page.height
            clip: true
            contentWidth: text_page.width
            contentHeight: height
            flickableDirection: Flickable.HorizontalFlick
            boundsBehavior: Flickable.StopAtBounds
            interactive: text_page.width > width + 0.5
            K.TextPage {
                id: text_page
                objectName: "reader_plain_text"
                width: Math.max(text_across.width, content_width)
                height: Math.max(page_height, 20)
                text: root.entry.text_whole !== "" ? root.entry.text_whole
                                                   : K.SharedTexts.empty_message_text(root.lang)
                fixed_width: root.entry.text_fixed_width
                font_family: fixed_width ? K.Fonts.mono_family : Qt.application.font.family
                pixel_size: fixed_width ? 14 : 15
                color: K.Palette.colors.text_primary
                selection_color: K.Palette.colors.selected_background
                function follow_view() {
                    if (!root.view) {
                        visible_top = 0
                        visible_height = 100000
                        return
                    }
                    const top = mapToItem(root.view.contentItem, 0, 0).y
                    visible_top = Math.max(0, root.view.contentY - top)
                    visible_height = root.view.height
                }
                Connections {
                    target: root.view
                    function onContentYChanged() { text_page.follow_view() }
                    function onHeightChanged() { text_page.follow_view() }
                }
                onYChanged: follow_view()
                Component.onCompleted: follow_view()
                Accessible.role: Accessible.StaticText
                Accessible.name: accessible_text
                Accessible.description: K.SharedTexts.message_content_text(root.lang)
            }
            Rectangle {
                visible: text_across.interactive
                parent: text_across
                y: text_across.height - 3
                x: text_across.visibleArea.xPosition * text_across.width
                width: text_across.visibleArea.widthRatio * text_across.width
                height: 3
                radius: 1.5
                color: K.Palette.colors.border_strong
            }
        }
    }
    // A plain text without quotes, shown as selectable text, under the
    // notice of a page that was given up for it. The text is laid out and
    // painted on a thread of its own, only around the stretch on screen, so
    // a text of any length opens at once; text written for a fixed-width
    // font keeps its lines and scrolls across when wider than the view.
    // A message still encrypted has no text to show yet: its pill and its
    // decrypt offer say so, without an "(empty message)" under them.
    readonly property bool still_sealed: entry ? entry.encryption_level === 3 && !entry.decrypted
                                                 && entry.text_whole === "" : false
    Loader {
        id: plain
        active: root.text_shown && !root.still_sealed
        width: parent.width
        sourceComponent: PlainTextBodyView {}
    }
    // Once the message is there and until its page is painted: the loading
    // row in the page's place, or why the page could not be painted.
    readonly property bool waiting: entry && entry.body_source === "" && !text_shown
    Loader {
        active: root.waiting && root.entry.load_state === 3 && root.entry.notice_text === ""
        width: parent.width
        sourceComponent: MessageLoadingRow {}
    }
    Text {
        visible: root.waiting && root.entry.load_state !== 2 && root.entry.notice_text !== ""
        width: parent.width
        text: root.entry ? root.entry.notice_text : ""
        textFormat: Text.PlainText
        wrapMode: Text.Wrap
        font.pixelSize: 13
        color: K.Palette.colors.danger_text
        Accessible.role: Accessible.StaticText
        Accessible.name: text
        Accessible.ignored: !visible
    }
    // A page wider than the view scrolls across; it never paints outside
    // its own area.
    Flickable {
        id: across
        objectName: "reader_body_across"
        visible: !root.text_shown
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
        width: root.entry && root.entry.page_content_width > across.width ? root.entry.page_content_width : across.width
        height: root.page_height
        clip: true
        // The painted page is announced by the message's text.
        Accessible.role: Accessible.StaticText
        Accessible.name: root.entry ? root.entry.plain_text : ""
        Accessible.description: K.SharedTexts.message_content_text(root.lang)
        Accessible.ignored: !root.painted || root.text_shown
    Image {
        objectName: "reader_body_image"
        y: root.entry ? root.entry.band_top : 0
        width: parent.width
        height: root.entry ? root.entry.band_height : 0
        source: root.entry ? root.entry.body_source : ""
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
        cursorShape: !root.entry ? Qt.ArrowCursor
                     : root.entry.body_cursor === 1 ? Qt.PointingHandCursor
                     : root.entry.body_cursor === 2 ? Qt.IBeamCursor : Qt.ArrowCursor
        onPressed: (mouse) => {
            pointer.forceActiveFocus()
            K.Reader.body_pointer(root.entry.index, 0, mouse.x, mouse.y, true,
                                        (mouse.modifiers & Qt.ShiftModifier) !== 0)
        }
        onReleased: (mouse) => K.Reader.body_pointer(root.entry.index, 2, mouse.x, mouse.y, false,
                                                           (mouse.modifiers & Qt.ShiftModifier) !== 0)
        onPositionChanged: (mouse) => K.Reader.body_pointer(root.entry.index, 1, mouse.x, mouse.y,
                                                                  pointer.pressed, false)
        Keys.onPressed: (event) => {
            if ((event.modifiers & Qt.ControlModifier) !== 0 && (event.text === "c" || event.text === "C"
                                                                 || event.key === Qt.Key_C)) {
                K.Reader.body_copy(root.entry.index)
                event.accepted = true
            }
        }
    }
    }
    }
    Loader {
        active: root.foldable
        x: 8
        y: root.page_height + 3
        width: root.width
        height: 20
        sourceComponent: BodyFoldRow { entry: root.entry }
    }
    // Switches this message between its dark adaptation and its original
    // colours.
    Loader {
        id: dark_link
        active: root.painted && root.entry.dark_adaptable
        y: root.page_height + root.fold_height + 4
        width: parent.width
        height: 24
        sourceComponent: DarkAdaptationLink { entry: root.entry }
    }
}
