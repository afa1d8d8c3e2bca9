// The header of one message card: the 38-px header line, then the
// message's details box while its details are open, then the expired-offer
// notice while it carries an expired offer; 8 px between them.
import QtQuick
import Kelvaran.Globals as K

Column {
    id: root
    property var message
    spacing: 8
    MessageHeaderLine {
        id: line
        width: parent.width
        height: 38
        message: root.message
        onMenu_requested: (x, y) => {
            // The pane hosts the menu above every card.
            let pane = root.parent
            while (pane && pane.objectName !== "reader_view")
                pane = pane.parent
            if (pane) {
                const at = line.mapToItem(pane, x, y)
                pane.open_menu(root, at.x, at.y)
            }
        }
    }
    // Across, the open details stand at their fixed width: with rows it is
    // both the least and the most the header can be given. Without rows
    // the box is its 24 px of padding, which the header keeps as its least
    // width only: as a most it would squeeze the header line to 24 px.
    readonly property bool details_present: !!details.item
    readonly property bool details_fixed: details_present && details.item.rows.length > 0
    readonly property real minimum_width: details_present ? details.item.implicitWidth : 0
    readonly property real maximum_width: details_fixed ? details.item.implicitWidth : Infinity
    Loader {
        id: details
        active: !!root.message && root.message.details_shown
        visible: active
        width: parent.width
        // The values are sized from the reader's content column, not
        // from this header, which a conversation's card narrows.
        sourceComponent: MessageDetailsBox {
            rows: root.message.detail_rows ? root.message.detail_rows : []
            row_width: root.message.hide_actions ? K.Reader.reader_content_width : K.Reader.reader_content_width - 32
        }
    }
    Loader {
        active: !!root.message && root.message.expiry_text !== ""
        visible: active
        width: parent.width
        height: active ? 24 : 0
        sourceComponent: ExpiredOfferNotice {
            text: root.message.expiry_text
            show_archive: root.message.offer_archive
            show_trash: root.message.offer_trash
        }
    }
}
