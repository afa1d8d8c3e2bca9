// How the delivery of a sent message went: failed, delayed or sent; the
// label is cut at its end beyond the maximum width, and the compact form
// keeps the icon alone.
import QtQuick

StatusPill {
    form: "delivery"
}
