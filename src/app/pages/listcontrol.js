// The Training Arena's list (docs/html-host.md, "The Training Arena"): the program keeps every row, the
// order and the selection; this script shows the rows it is sent, keeps the scroll area as tall as the
// whole list, and reports what the user does as one command text in the hidden TA_LIST_INPUT, whose
// change the page runtime sends like any other. Rows come as the program's own markup; no text of a
// message is ever handled here.
(function () {
    'use strict';

    const rowHeight = 24;  // pixels, as .ta-row in window.css
    const overscan = 10;

    function start() {
        const list = document.getElementById('TA_LIST');
        const rows = document.getElementById('TA_LIST_ROWS');
        const input = document.getElementById('TA_LIST_INPUT');
        const menu = document.getElementById('TA_MENU');
        if (!list || !rows || !input || !menu) {
            return;
        }
        const scroller = list.querySelector('.ta-scroll');
        const spacer = list.querySelector('.ta-spacer');
        let view = '';
        let lastRow = -1;

        function send(command) {
            input.value = command;
            input.dispatchEvent(new Event('change', {bubbles: true}));
        }

        function reportView() {
            const first = Math.max(0, Math.floor(scroller.scrollTop / rowHeight) - overscan);
            const count = Math.ceil(scroller.clientHeight / rowHeight) + 2 * overscan;
            const next = first + ' ' + count;
            if (next !== view && document.documentElement.dataset.yarrow === 'connected') {
                view = next;
                send('view ' + next);
            }
        }

        // The program's markup says how many rows there are and which one comes first.
        new MutationObserver(() => {
            const page = rows.querySelector('.ta-page');
            const total = page ? Number(page.dataset.total) || 0 : 0;
            const first = page ? Number(page.dataset.first) || 0 : 0;
            spacer.style.height = total * rowHeight + 'px';
            rows.style.top = first * rowHeight + 'px';
        }).observe(rows, {childList: true});

        function rowOf(event) {
            const row = event.target instanceof Element ? event.target.closest('.ta-row') : null;
            return row && rows.contains(row) ? Number(row.dataset.row) : -1;
        }

        function hideMenu() {
            menu.hidden = true;
        }

        scroller.addEventListener('scroll', reportView, {passive: true});
        window.addEventListener('resize', () => {
            view = '';
            reportView();
        });
        // The first view goes once the page is connected (the runtime marks the document).
        new MutationObserver(() => reportView()).observe(document.documentElement,
                                                          {attributes: true, attributeFilter: ['data-yarrow']});

        rows.addEventListener('click', (event) => {
            const row = rowOf(event);
            if (row >= 0) {
                lastRow = row;
                send('click ' + row + ' ' + (event.ctrlKey || event.metaKey ? 'c' : '') + (event.shiftKey ? 's' : ''));
            }
            list.focus();
        });
        rows.addEventListener('dblclick', (event) => {
            const row = rowOf(event);
            if (row >= 0) {
                send('open ' + row);
            }
        });
        rows.addEventListener('contextmenu', (event) => {
            const row = rowOf(event);
            if (row < 0) {
                return;  // no menu on empty space
            }
            event.preventDefault();
            lastRow = row;
            send('menu ' + row);
            menu.hidden = false;
            const x = Math.min(event.clientX, window.innerWidth - menu.offsetWidth - 4);
            const y = Math.min(event.clientY, window.innerHeight - menu.offsetHeight - 4);
            menu.style.left = Math.max(0, x) + 'px';
            menu.style.top = Math.max(0, y) + 'px';
            const first = menu.querySelector('button:not([disabled])');
            if (first) {
                first.focus();
            }
        });
        menu.addEventListener('click', () => setTimeout(hideMenu, 0));
        document.addEventListener('mousedown', (event) => {
            if (!menu.hidden && !menu.contains(event.target)) {
                hideMenu();
            }
        });
        window.addEventListener('keydown', (event) => {
            if (!menu.hidden && event.key === 'Escape') {
                event.preventDefault();
                hideMenu();
            }
        }, true);

        list.addEventListener('keydown', (event) => {
            const key = event.key;
            if (key === 'Delete') {
                send('key Delete');
            } else if ((key === 'a' || key === 'A') && (event.ctrlKey || event.metaKey)) {
                send('key ctrl-a');
            } else if (!event.ctrlKey && !event.altKey && !event.metaKey && (key === 'g' || key === 'G')) {
                send('key g');
            } else if (!event.ctrlKey && !event.altKey && !event.metaKey && (key === 's' || key === 'S')) {
                send('key s');
            } else if (key === 'Enter') {
                send('key Enter');
            } else if (key === 'ArrowDown' || key === 'ArrowUp') {
                const total = Number((rows.querySelector('.ta-page') || {dataset: {}}).dataset.total) || 0;
                const next = Math.max(0, Math.min(total - 1, lastRow + (key === 'ArrowDown' ? 1 : -1)));
                if (total > 0) {
                    lastRow = next;
                    send('click ' + next + ' ' + (event.shiftKey ? 's' : ''));
                    const top = next * rowHeight;
                    if (top < scroller.scrollTop) {
                        scroller.scrollTop = top;
                    } else if (top + rowHeight > scroller.scrollTop + scroller.clientHeight) {
                        scroller.scrollTop = top + rowHeight - scroller.clientHeight;
                    }
                }
            } else {
                return;
            }
            event.preventDefault();
        });
    }

    if (document.readyState === 'loading') {
        document.addEventListener('DOMContentLoaded', start);
    } else {
        start();
    }
})();
