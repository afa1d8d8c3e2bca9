// The body of a loaded message: its painted page (MessageBodySurface) with
// the dark-theme link under it, or its text (PlainTextBody), or what stands
// in for the page while it loads or when it failed. Tells the reader its
// width and which part of the page is on screen.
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
    // A mailing-list digest shows its messages in a view of its own: no
    // text, no stand-in of a page; only a page painted for it shows here.
    property bool in_digest: false

    readonly property bool text_shown: entry ? entry.text_shown : false
    readonly property bool painted: entry ? entry.body_source !== "" : false
    // Until the message is there the column shows its loading or failure
    // row above the body, which then takes no room; once it is there, the
    // page keeps a place of its own until its first band is painted. A
    // page that could not be painted takes none: the red line under the
    // message's actions says why.
    readonly property bool paint_failed: entry ? !painted && entry.load_state !== K.MessageLoadState.Failed && entry.notice_text !== "" : false
    readonly property bool fetched: entry ? entry.load_state === K.MessageLoadState.Loaded && !paint_failed : false
    readonly property real page_height: text_shown ? (plain.item ? plain.item.implicitHeight : 0)
                                      : (entry && entry.page_height > 0 && (painted || !in_digest) ? entry.page_height
                                         : fetched && !in_digest ? 60 : 0)
    // The row of fold pills under a painted page that has quoted text or a
    // signature to fold.
    readonly property bool foldable: painted && !text_shown && (entry.has_quoted_text || entry.has_signature)
    readonly property real fold_height: foldable ? 26 : 0
    implicitHeight: page_height + fold_height + (dark_link.active ? 4 + 24 : 0)

    function report_region() {
        if (!root.entry || !root.view)
            return
        // The page coordinates of the scrolled area's top and bottom edges;
        // the top is 0 while the page's own top is on screen.
        const top = root.view.contentY - root.mapToItem(root.view.contentItem, 0, 0).y
        K.Reader.body_visible_range(root.entry.index, Math.max(0, top), top + root.view.height)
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

    // A plain text without quotes, shown as selectable text under the
    // notice of a page that was given up for it; never while the message
    // is loading or failed to load. A message still encrypted has no text
    // to show yet: its pill and its decrypt offer say so, without an
    // "(empty message)" under them.
    readonly property bool still_sealed: entry ? entry.encryption_level === 3 && !entry.decrypted
                                                 && entry.text_whole === "" : false
    Loader {
        id: plain
        active: root.text_shown && !root.still_sealed && !root.in_digest
                && root.entry.load_state !== K.MessageLoadState.Requested
                && root.entry.load_state !== K.MessageLoadState.Failed
        width: parent.width
        sourceComponent: PlainTextBody {
            width: parent ? parent.width : 0
            message: root.entry
            view: root.view
        }
    }
    // Once the message is there and until its page is painted: the loading
    // row in the page's place.
    readonly property bool waiting: entry && entry.body_source === "" && !text_shown && !in_digest
    Loader {
        active: root.waiting && root.fetched
        width: parent.width
        sourceComponent: MessageLoadingRow {}
    }
    // The painted page on its paper, with the fold pills under it, while
    // the body is a page to paint (its paper shows once a band is painted);
    // a digest has one only while a page of it is painted.
    Loader {
        active: !root.text_shown && (root.painted || !root.in_digest)
        width: parent.width
        sourceComponent: MessageBodySurface {
            width: parent ? parent.width : 0
            message: root.entry
            page_height: root.page_height
            fold_height: root.fold_height
            painted: root.painted
            foldable: root.foldable
        }
    }
    // Switches this message between its dark adaptation and its original
    // colours.
    Loader {
        id: dark_link
        active: root.painted && !root.text_shown && root.entry.dark_adaptable
        y: root.page_height + root.fold_height + 4
        width: parent.width
        height: 24
        sourceComponent: DarkAdaptationLink { entry: root.entry }
    }
}
