// The lists page's texts carry %1, %2… where the page puts its values: a
// file name, a column heading, a failure text from the service or an
// address. They are replaced in one pass and by function, so a value that
// itself holds "%2" or "$&" is shown as it is.
.pragma library

function fill(template, values) {
    return template.replace(/%(\d)/g, function (whole, n) {
        const i = Number(n) - 1
        return i >= 0 && i < values.length ? String(values[i]) : whole
    })
}
