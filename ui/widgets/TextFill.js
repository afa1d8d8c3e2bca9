// The settings pages' texts carry %1, %2… where a page puts its values: a
// file name, a column heading, an address, a failure text from a service.
// They are replaced in one pass and by function, so a value that itself
// holds "%2" or "$&" is shown as it is. Pages reach it as TextFill through
// their import of Kelvaran.Widgets.
.pragma library

function fill(template, values) {
    return template.replace(/%(\d)/g, function (whole, n) {
        const i = Number(n) - 1
        return i >= 0 && i < values.length ? String(values[i]) : whole
    })
}
