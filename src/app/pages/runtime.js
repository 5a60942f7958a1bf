// The page runtime of Yarrow Spam Filter: the one script of every page (docs/html-host.md).
//
// It connects the page to the program over a WebSocket, sends every click and change of an element
// with an id, applies what the program sets (text, program-made HTML, check boxes, selects, values,
// disabled, visibility, option lists, the caption), and shows the program's modal windows (message
// boxes, file dialogs) as overlays over the page, each with a connection of its own.
//
// Safety rules kept here and nowhere else: text goes in only through textContent and option text;
// innerHTML carries only the program's own markup ("html" operations); no code is ever built from
// strings. The server's Content-Security-Policy forbids inline script, so listeners are attached here.
(function () {
    'use strict';

    // The address brought the run's token once, and the answer set it as the cookie: it leaves the
    // address bar and this history entry before anything else happens.
    if (new URLSearchParams(location.search).has('token')) {
        const address = new URL(location.href);
        address.searchParams.delete('token');
        history.replaceState(history.state, '', address.pathname + address.search + address.hash);
    }

    const socketBase = 'ws://' + location.host + '/socket';
    const modals = [];  // open modal windows, the top one last: {id, socket, overlay, body, caption}
    let mainSocket = null;
    let leaving = false;
    // A modal window shown in a browser window of its own (the Training Arena, the e-mail windows): its
    // page is the whole window, and its address names its run ("?modal=N").
    const ownWindow = new URLSearchParams(location.search).get('modal');
    const placementValue = 'yarrow-window';

    // --- Elements -------------------------------------------------------------------------------

    function modalOf(node) {
        for (const modal of modals) {
            if (modal.overlay.contains(node)) {
                return modal;
            }
        }
        return null;
    }

    /** The element `id` of a root: a modal's body, or the page itself (outside every overlay). */
    function find(root, id) {
        if (root) {
            return root.querySelector('#' + CSS.escape(id));
        }
        for (const element of document.querySelectorAll('#' + CSS.escape(id))) {
            if (!modalOf(element)) {
                return element;
            }
        }
        return null;
    }

    function elementsWithId(root) {
        const all = Array.from((root || document).querySelectorAll('[id]'));
        return root ? all : all.filter((element) => !modalOf(element));
    }

    /** The values of the form elements, sent with every load and event: UpdateData(TRUE) reads them. */
    function values(root) {
        const result = {};
        for (const element of elementsWithId(root)) {
            if (element instanceof HTMLInputElement && (element.type === 'checkbox' || element.type === 'radio')) {
                result[element.id] = {c: element.checked};
            } else if (element instanceof HTMLSelectElement) {
                result[element.id] = {i: element.selectedIndex, v: element.value};
            } else if (element instanceof HTMLInputElement || element instanceof HTMLTextAreaElement) {
                result[element.id] = {v: element.value};
            }
        }
        if (ownWindow && !root) {
            result[placementValue] = {v: placement()};
        }
        return result;
    }

    /** Where this window is: "x,y,width,height" (the inner size, which is what a new window is given). */
    function placement() {
        return [window.screenX, window.screenY, window.innerWidth, window.innerHeight].map(Math.round).join(',');
    }

    function ids(root) {
        return elementsWithId(root).map((element) => element.id);
    }

    // --- Operations from the program --------------------------------------------------------------

    function setOptions(select, options) {
        const kept = select.value;
        select.replaceChildren();
        for (const [value, text] of options) {
            select.add(new Option(text, value));  // text, never markup
        }
        if (options.some(([value]) => value === kept)) {
            select.value = kept;
        }
    }

    function apply(root, modal, operations) {
        for (const [kind, id, value] of operations) {
            if (kind === 'caption') {
                if (modal) {
                    modal.caption.textContent = value;
                } else {
                    document.title = value;
                }
                continue;
            }
            const element = find(root, id);
            if (!element) {
                continue;
            }
            switch (kind) {
                case 'text':
                    element.textContent = value;
                    break;
                case 'html':
                    element.innerHTML = value;  // the program's own markup only
                    break;
                case 'checked':
                    element.checked = value;
                    break;
                case 'index':
                    element.selectedIndex = value;
                    break;
                case 'value':
                    element.value = value;
                    break;
                case 'disabled':
                    element.toggleAttribute('disabled', value);
                    break;
                case 'visible':
                    element.style.visibility = value ? '' : 'hidden';
                    break;
                case 'options':
                    if (element instanceof HTMLSelectElement) {
                        setOptions(element, value);
                    }
                    break;
            }
        }
    }

    // --- Connections -----------------------------------------------------------------------------

    function connect(query, root, modal) {
        const socket = new WebSocket(socketBase + '?' + query);
        socket.addEventListener('open', () => {
            socket.send(JSON.stringify({t: 'load', ids: ids(root), values: values(root)}));
            if (!modal) {
                document.documentElement.dataset.yarrow = 'connected';
            } else {
                modal.overlay.dataset.state = 'open';
            }
        });
        socket.addEventListener('message', (event) => {
            let message;
            try {
                message = JSON.parse(event.data);
            } catch (error) {
                return;
            }
            receive(message, root, modal);
        });
        socket.addEventListener('close', () => {
            if (modal) {
                closeModal(modal);
            } else if (ownWindow && !leaving) {
                cover('This window has ended.', 'You can close it.');
            } else if (!leaving) {
                cover('The connection to Yarrow Spam Filter has ended.',
                      'The program was closed or restarted. Open its window again from the program ' +
                          '(for example with "yarrow open").');
            }
        });
        return socket;
    }

    function receive(message, root, modal) {
        switch (message.t) {
            case 'set':
                apply(root, modal, message.ops || []);
                break;
            case 'modal':
                if (message.window) {
                    openWindow(message.id, message.page, message.window);
                } else {
                    openModal(message.id, message.page);
                }
                break;
            case 'focus':
                uncover();
                window.focus();
                break;
            case 'hide':
                cover('This window is closed.',
                      'Yarrow Spam Filter goes on filtering your mail. You can close this tab.');
                break;
            case 'close':
                if (modal) {
                    closeModal(modal);
                } else if (ownWindow) {
                    leaving = true;
                    window.close();
                }
                break;
        }
    }

    function sendEvent(element, kind) {
        const modal = modalOf(element);
        const socket = modal ? modal.socket : mainSocket;
        if (!socket || socket.readyState !== WebSocket.OPEN) {
            return;
        }
        const root = modal ? modal.body : null;
        socket.send(JSON.stringify({t: 'event', id: element.id, kind: kind, values: values(root)}));
    }

    /** The element an event belongs to: the nearest one with an id, inside the same window. */
    function target(event) {
        const element = event.target instanceof Element ? event.target.closest('[id]') : null;
        if (!element) {
            return null;
        }
        const modal = modalOf(event.target);
        if (modal && !modal.body.contains(element)) {
            return null;
        }
        return element;
    }

    /** Sends a key of a key-capturing element (`data-keys`); the key code is the virtual-key code. */
    function sendKey(element, event, down) {
        const modal = modalOf(element);
        const socket = modal ? modal.socket : mainSocket;
        if (!socket || socket.readyState !== WebSocket.OPEN) {
            return;
        }
        const root = modal ? modal.body : null;
        socket.send(JSON.stringify({t: 'key', id: element.id, down: down, code: event.keyCode,
                                    ctrl: event.ctrlKey, alt: event.altKey, shift: event.shiftKey,
                                    meta: event.metaKey, values: values(root)}));
    }

    /** The key-capturing element a key event is for; Tab, Enter and Escape alone stay the window's. */
    function keyTarget(event) {
        const element = target(event);
        if (!element || !element.hasAttribute('data-keys') || element.disabled) {
            return null;
        }
        const plain = !event.ctrlKey && !event.altKey && !event.metaKey;
        if (plain && (event.key === 'Tab' || event.key === 'Enter' || event.key === 'Escape')) {
            return null;
        }
        return element;
    }

    // --- Modal windows ---------------------------------------------------------------------------

    function overlayParts() {
        const overlay = document.createElement('div');
        overlay.className = 'yarrow-modal-backdrop';
        const frame = document.createElement('div');
        frame.className = 'yarrow-modal';
        frame.setAttribute('role', 'dialog');
        frame.setAttribute('aria-modal', 'true');
        const title = document.createElement('div');
        title.className = 'yarrow-modal-title';
        const caption = document.createElement('h1');
        caption.className = 'yarrow-modal-caption';
        const close = document.createElement('button');
        close.type = 'button';
        close.className = 'yarrow-modal-close';
        close.setAttribute('aria-label', 'Close');
        close.textContent = '\u00d7';
        title.append(caption, close);
        const body = document.createElement('div');
        body.className = 'yarrow-modal-body';
        frame.append(title, body);
        overlay.append(frame);
        return {overlay, frame, caption, close, body};
    }

    function adoptStylesheets(page) {
        for (const link of page.querySelectorAll('link[rel="stylesheet"][href]')) {
            const href = link.getAttribute('href');
            if (!document.querySelector('link[rel="stylesheet"][href="' + CSS.escape(href) + '"]')) {
                const copy = document.createElement('link');
                copy.rel = 'stylesheet';
                copy.href = href;
                document.head.append(copy);
            }
        }
    }

    function setInert() {
        const top = modals.length ? modals[modals.length - 1].overlay : null;
        for (const child of document.body.children) {
            child.inert = top !== null && child !== top && !child.classList.contains('yarrow-cover');
        }
    }

    async function openModal(id, page) {
        const parts = overlayParts();
        const modal = {id, socket: null, overlay: parts.overlay, body: parts.body, caption: parts.caption,
                       focusBefore: document.activeElement};
        modals.push(modal);
        parts.close.addEventListener('click', () => cancel(modal));
        let markup;
        try {
            const response = await fetch(page, {credentials: 'same-origin', cache: 'no-store'});
            markup = await response.text();
        } catch (error) {
            markup = '';
        }
        const source = new DOMParser().parseFromString(markup, 'text/html');
        adoptStylesheets(source);
        for (const script of source.querySelectorAll('script')) {
            script.remove();
        }
        parts.caption.textContent = source.title;
        parts.body.append(...Array.from(source.body.childNodes).map((node) => document.importNode(node, true)));
        document.body.append(parts.overlay);
        setInert();
        modal.socket = connect('modal=' + encodeURIComponent(id), modal.body, modal);
        const first = parts.body.querySelector('input[type="text"], select') ||
                      Array.from(parts.body.querySelectorAll('[data-default]'))
                          .find((candidate) => candidate.style.visibility !== 'hidden') ||
                      parts.body.querySelector('button, a[href]');
        (first || parts.close).focus();
    }

    /**
     * Opens a modal window in a browser window of its own, placed where the user last left it when that
     * place is on this screen. A browser that refuses (no click just before) gets the overlay instead.
     */
    function openWindow(id, page, place) {
        const features = ['popup'];
        let address = page + '?modal=' + encodeURIComponent(id);
        if (place && place.w > 0 && place.h > 0 && place.x < screen.availWidth && place.y < screen.availHeight) {
            features.push('left=' + place.x, 'top=' + place.y, 'width=' + place.w, 'height=' + place.h);
            address += '#size=' + place.w + ',' + place.h;  // the window corrects what the browser rounded
        } else {
            features.push('width=' + Math.min(screen.availWidth, 960), 'height=' + Math.min(screen.availHeight, 640));
        }
        const opened = window.open(address, 'yarrow-window-' + id, features.join(','));
        if (!opened) {
            openModal(id, page);
        }
    }

    /** Reports the window's place when it changed, so that the program can keep it when it closes. */
    function watchPlacement() {
        let last = placement();
        let timer = 0;
        const report = () => {
            const now = placement();
            if (now !== last && mainSocket && mainSocket.readyState === WebSocket.OPEN) {
                last = now;
                mainSocket.send(JSON.stringify({t: 'event', id: placementValue, kind: 'change', values: values(null)}));
            }
        };
        window.addEventListener('resize', () => {
            clearTimeout(timer);
            timer = setTimeout(report, 200);
        });
        setInterval(report, 1000);  // browsers tell nobody when a window moves
    }

    function cancel(modal) {
        if (modal.socket && modal.socket.readyState === WebSocket.OPEN) {
            modal.socket.send(JSON.stringify({t: 'cancel'}));
        } else {
            closeModal(modal);
        }
    }

    function closeModal(modal) {
        const index = modals.indexOf(modal);
        if (index < 0) {
            return;
        }
        modals.splice(index, 1);
        modal.overlay.remove();
        if (modal.socket && modal.socket.readyState <= WebSocket.OPEN) {
            modal.socket.close();
        }
        setInert();
        if (modal.focusBefore && document.contains(modal.focusBefore)) {
            modal.focusBefore.focus();
        }
    }

    // --- Covers (hidden window, lost connection) -------------------------------------------------

    function cover(title, text) {
        uncover();
        const element = document.createElement('div');
        element.className = 'yarrow-cover';
        element.setAttribute('role', 'alert');
        const heading = document.createElement('h1');
        heading.textContent = title;
        const paragraph = document.createElement('p');
        paragraph.textContent = text;
        element.append(heading, paragraph);
        document.body.append(element);
    }

    function uncover() {
        for (const element of document.querySelectorAll('.yarrow-cover')) {
            element.remove();
        }
    }

    // --- Listeners -------------------------------------------------------------------------------

    document.addEventListener('click', (event) => {
        const element = target(event);
        if (element) {
            sendEvent(element, 'click');
        }
    });
    document.addEventListener('change', (event) => {
        const element = target(event);
        if (element) {
            sendEvent(element, 'change');
        }
    });
    document.addEventListener('keydown', (event) => {
        const capturing = keyTarget(event);
        if (capturing) {
            event.preventDefault();
            sendKey(capturing, event, true);
            return;
        }
        // F5 and the browser's refresh key would reload the window under the program.
        if (event.key === 'F5' || event.key === 'BrowserRefresh' || event.keyCode === 116 || event.keyCode === 168) {
            event.preventDefault();
            return;
        }
        const modal = modals[modals.length - 1];
        if (!modal) {
            if (ownWindow && event.key === 'Escape' && !event.defaultPrevented && mainSocket &&
                mainSocket.readyState === WebSocket.OPEN) {
                event.preventDefault();
                mainSocket.send(JSON.stringify({t: 'cancel'}));
            }
            return;
        }
        if (event.key === 'Escape') {
            event.preventDefault();
            cancel(modal);
        } else if (event.key === 'Enter' && !(event.target instanceof HTMLTextAreaElement) &&
                   !(event.target instanceof HTMLButtonElement) && !(event.target instanceof HTMLSelectElement)) {
            const button = Array.from(modal.body.querySelectorAll('[data-default]:not([disabled])'))
                               .find((candidate) => candidate.style.visibility !== 'hidden');
            if (button) {
                event.preventDefault();
                button.click();
            }
        }
    });
    document.addEventListener('keyup', (event) => {
        const capturing = keyTarget(event);
        if (capturing) {
            event.preventDefault();
            sendKey(capturing, event, false);
        }
    });
    document.addEventListener('contextmenu', (event) => event.preventDefault());
    window.addEventListener('pagehide', () => {
        leaving = true;
    });

    function start() {
        const stylesheet = document.createElement('link');
        stylesheet.rel = 'stylesheet';
        stylesheet.href = '/runtime.css';
        document.head.append(stylesheet);
        if (ownWindow) {
            const size = /^#size=(\d+),(\d+)$/.exec(location.hash);
            if (size) {
                // Some browsers give a new window a pixel less than asked; a reload must not size it again.
                window.resizeBy(Number(size[1]) - window.innerWidth, Number(size[2]) - window.innerHeight);
                history.replaceState(null, '', location.pathname + location.search);
            }
            mainSocket = connect('modal=' + encodeURIComponent(ownWindow), null, null);
            watchPlacement();
        } else {
            mainSocket = connect('page=' + encodeURIComponent(location.pathname), null, null);
        }
    }

    if (document.readyState === 'loading') {
        document.addEventListener('DOMContentLoaded', start);
    } else {
        start();
    }
})();
