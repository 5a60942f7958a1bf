// The page host in a real browser: node run.sh host_e2e.mjs HOST_PROGRAM
// The test host (page_host_main.cpp) serves pages/host_test.html; its file dialogs start in a
// temporary home folder made here. YARROW_SCREENSHOTS=<folder> also saves screenshots of a message
// box and the file dialog there.
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import {Checks, LIMIT_MS, connected, launchBrowser, noModal, openWindow, request, startProgram, textOf, topModal} from './harness.mjs';

const [hostProgram] = process.argv.slice(2);
const check = new Checks();
const home = fs.mkdtempSync(path.join(os.tmpdir(), 'yarrow-pages-'));
fs.mkdirSync(path.join(home, 'sub'));
for (const name of ['a.dat', 'b.txt', '.hidden.dat', 'training.dat', 'sub/inner.dat']) {
    fs.writeFileSync(path.join(home, name), 'x');
}
const forwardFolder = fs.mkdtempSync(path.join(os.tmpdir(), 'yarrow-forward-'));
const screenshots = process.env.YARROW_SCREENSHOTS;

const host = await startProgram(hostProgram, [], {env: {...process.env, HOME: home}});
const address = host.match[1];
const origin = new URL(address).origin;
const browser = await launchBrowser();
try {
    // --- HTTP: the token becomes a cookie; nothing without it -------------------------------------
    const adopted = await request(address);
    check.equal(adopted.status, 200, 'the address with the token is answered');
    const cookie = String(adopted.headers['set-cookie']);
    check.ok(/HttpOnly/.test(cookie) && /SameSite=Strict/.test(cookie), 'the token becomes an HttpOnly, SameSite=Strict cookie', cookie);
    check.equal((await request(origin + '/host_test.html')).status, 403, 'a request without the cookie is refused');
    const page1 = await request(origin + '/host_test.html', {headers: {Cookie: cookie.split(';')[0]}});
    check.equal(page1.status, 200, 'the cookie opens the page');
    check.equal(page1.headers['x-frame-options'], 'DENY', 'pages may not be framed');
    check.ok(!/unsafe/.test(page1.headers['content-security-policy']), 'the content policy allows no inline script',
             page1.headers['content-security-policy']);

    // --- The window in the browser ---------------------------------------------------------------
    const context = await browser.newContext({viewport: {width: 900, height: 700}});
    const page = await openWindow(context, address);
    check.ok(!page.url().includes('token'), 'the token leaves the address bar', page.url());
    check.ok(!(await page.evaluate(() => location.href + document.referrer)).includes('token'),
             'the page keeps no token in its history entry', page.url());
    check.equal(await page.title(), 'Host test', 'the caption is the page title');
    check.equal(await textOf(page, '#LOAD_COUNT', '1'), '1', 'document-complete ran after the load');

    await page.click('#COUNT_BUTTON');
    check.equal(await textOf(page, '#COUNT_TEXT', '1'), '1', 'a click reaches the window and its text comes back');

    await page.check('#ECHO_BOX');
    await page.selectOption('#ECHO_SELECT', 'b');
    await page.fill('#ECHO_NAME', 'x<y>"z');
    await page.click('#ECHO_BUTTON');
    const echo = 'box=1 index=1 value=b name=x<y>"z';
    check.equal(await textOf(page, '#ECHO_TEXT', echo), echo, 'check box, select index and value and a text box are read');

    const hostile = '<img src=x id=injected onerror="window.pwned=1"><script>window.pwned=2</script>';
    check.equal(await page.textContent('#HOSTILE_TEXT'), hostile, 'hostile text is shown as text');
    check.equal(await page.locator('#injected').count(), 0, 'hostile text makes no element');

    await page.click('#OPTIONS_BUTTON');
    await page.waitForFunction(() => document.querySelector('#OPTIONS_SELECT').options.length === 2, null, {timeout: LIMIT_MS});
    check.equal(await page.$$eval('#OPTIONS_SELECT option', (options) => options.map((o) => [o.value, o.textContent])),
                [['1', '<b>one</b>'], ['2', 'two']], 'option lists are replaced, their texts as text');

    await page.click('#HIDE_BUTTON');
    await page.waitForFunction(() => document.querySelector('#COUNT_BUTTON').disabled, null, {timeout: LIMIT_MS});
    check.equal(await page.$eval('#COUNT_TEXT', (e) => e.style.visibility), 'hidden', 'style visibility is set');

    check.ok(await page.evaluate(() => {
        const event = new MouseEvent('contextmenu', {bubbles: true, cancelable: true});
        document.body.dispatchEvent(event);
        return event.defaultPrevented;
    }), 'the context menu is swallowed');
    check.ok(await page.evaluate(() => {
        const event = new KeyboardEvent('keydown', {key: 'F5', keyCode: 116, bubbles: true, cancelable: true});
        document.body.dispatchEvent(event);
        return event.defaultPrevented;
    }), 'F5 is swallowed');

    await Promise.all([page.waitForNavigation(), page.click('#AGAIN_LINK')]);
    await connected(page);
    check.equal(await textOf(page, '#LOAD_COUNT', '2'), '2', 'a page reached by a link runs document-complete again');

    // --- Message boxes ---------------------------------------------------------------------------
    await page.click('#MESSAGE_BUTTON');
    let box = topModal(page);
    await box.waitFor({timeout: LIMIT_MS});
    check.equal(await box.locator('.yarrow-modal-caption').textContent(), 'Test box', 'the box shows its caption');
    await page.waitForFunction(() => document.querySelector('.yarrow-modal #MESSAGE_TEXT').textContent.length > 0, null, {timeout: LIMIT_MS});
    const shown = await box.locator('#MESSAGE_TEXT').innerText();
    check.ok(shown.includes('<script>window.pwned = 1</script>') && shown.includes('<img src=x>'),
             'a reporter text is shown literally, line breaks kept', shown);
    check.equal(await box.locator('#MESSAGE_TEXT img, #MESSAGE_TEXT script').count(), 0, 'a reporter text makes no element');
    await page.waitForFunction(() => document.querySelector('.yarrow-modal #MESSAGE_BUTTON_YES').style.visibility === 'hidden', null, {timeout: LIMIT_MS});
    check.equal(await box.locator('#MESSAGE_BUTTON_OK').isVisible(), true, 'an OK box shows OK');
    check.equal(await box.locator('#MESSAGE_CHECKBOX').evaluate((e) => e.style.visibility), 'hidden', 'no check box unless asked');
    check.ok(await page.evaluate(() => document.querySelector('#COUNT_BUTTON').closest('[inert]') !== null), 'the page under the box takes no input');
    if (screenshots) {
        await page.screenshot({path: path.join(screenshots, 'message-box.png')});
    }
    await box.locator('#MESSAGE_BUTTON_OK').click();
    await noModal(page);
    check.equal(await textOf(page, '#MESSAGE_RESULT', 'ok'), 'ok', 'OK ends the box');
    check.equal(await page.evaluate(() => window.pwned), undefined, 'no script ran');

    for (const [button, expected] of [['#MESSAGE_BUTTON_NO', 'no'], ['#MESSAGE_BUTTON_YES', 'yes'], ['Escape', 'no']]) {
        await page.click('#QUESTION_BUTTON');
        box = topModal(page);
        await box.waitFor({timeout: LIMIT_MS});
        await page.waitForFunction(() => document.querySelector('.yarrow-modal #MESSAGE_BUTTON_OK').style.visibility === 'hidden', null, {timeout: LIMIT_MS});
        if (button === 'Escape') {
            await page.keyboard.press('Escape');
        } else {
            await box.locator(button).click();
        }
        await noModal(page);
        check.equal(await textOf(page, '#MESSAGE_RESULT', expected), expected, 'a question answered with ' + button);
    }

    await page.click('#CHECK_BUTTON');
    box = topModal(page);
    await box.waitFor({timeout: LIMIT_MS});
    await page.waitForFunction(() => document.querySelector('.yarrow-modal #MESSAGE_CHECKBOX_TEXT').textContent !== '', null, {timeout: LIMIT_MS});
    check.equal(await box.locator('#MESSAGE_CHECKBOX_TEXT').textContent(), "Don't show me again.", 'the check box has its text');
    check.equal(await box.locator('#MESSAGE_TEXT h2').textContent(), 'Welcome!', 'program-made HTML is shown as HTML');
    if (screenshots) {
        await page.screenshot({path: path.join(screenshots, 'welcome-box.png')});
    }
    await box.locator('#MESSAGE_CHECKBOX').check();
    await page.keyboard.press('Enter');
    await noModal(page);
    check.equal(await textOf(page, '#MESSAGE_RESULT', 'result=1 checked=1'), 'result=1 checked=1', 'the checked state comes back (Enter is OK)');

    // --- File dialogs ----------------------------------------------------------------------------
    const entries = (dialog) => dialog.locator('.file-entry').allTextContents();
    const waitEntries = (want) => page.waitForFunction((w) => {
        const list = Array.from(document.querySelectorAll('.yarrow-modal .file-entry')).map((e) => e.textContent);
        return JSON.stringify(list) === JSON.stringify(w);
    }, want, {timeout: LIMIT_MS}).catch(() => {});

    await page.click('#OPEN_BUTTON');
    let dialog = topModal(page);
    await dialog.waitFor({timeout: LIMIT_MS});
    await waitEntries(['sub/', 'a.dat', 'training.dat']);
    check.equal(await entries(dialog), ['sub/', 'a.dat', 'training.dat'], 'the home folder is listed, folders first, by the filter');
    check.equal(await dialog.locator('#FILE_DIALOG_FOLDER').textContent(), home, 'the dialog starts in the home folder');
    check.equal(await dialog.locator('#FILE_DIALOG_OK').textContent(), 'Open', 'the open dialog says Open');
    if (screenshots) {
        await page.screenshot({path: path.join(screenshots, 'file-dialog.png')});
    }
    await dialog.locator('#FILE_DIALOG_HIDDEN').check();
    await waitEntries(['sub/', '.hidden.dat', 'a.dat', 'training.dat']);
    check.equal(await entries(dialog), ['sub/', '.hidden.dat', 'a.dat', 'training.dat'], 'hidden files on request');
    await dialog.locator('#FILE_DIALOG_FILTER').selectOption({label: 'All Files (*.*)'});
    await waitEntries(['sub/', '.hidden.dat', 'a.dat', 'b.txt', 'training.dat']);
    check.equal(await entries(dialog), ['sub/', '.hidden.dat', 'a.dat', 'b.txt', 'training.dat'], 'another filter lists other files');
    await dialog.locator('.file-entry', {hasText: 'sub/'}).click();
    await waitEntries(['inner.dat']);
    check.equal(await dialog.locator('#FILE_DIALOG_FOLDER').textContent(), path.join(home, 'sub'), 'a folder is entered');
    await dialog.locator('#FILE_DIALOG_UP').click();
    await page.waitForFunction((h) => document.querySelector('.yarrow-modal #FILE_DIALOG_FOLDER').textContent === h, home, {timeout: LIMIT_MS});
    await dialog.locator('#FILE_DIALOG_NAME').fill('missing.dat');
    await dialog.locator('#FILE_DIALOG_OK').click();
    check.equal(await textOf(page, '.yarrow-modal #FILE_DIALOG_ERROR', 'There is no file named "missing.dat" in this folder.'),
                'There is no file named "missing.dat" in this folder.', 'an open dialog wants an existing file');
    await dialog.locator('.file-entry', {hasText: 'a.dat'}).click();
    await page.waitForFunction(() => document.querySelector('.yarrow-modal #FILE_DIALOG_NAME').value === 'a.dat', null, {timeout: LIMIT_MS});
    await dialog.locator('#FILE_DIALOG_OK').click();
    await noModal(page);
    check.equal(await textOf(page, '#FILE_RESULT', path.join(home, 'a.dat')), path.join(home, 'a.dat'), 'a chosen file is returned');

    await page.click('#OPEN_BUTTON');
    await topModal(page).waitFor({timeout: LIMIT_MS});
    await topModal(page).locator('#FILE_DIALOG_CANCEL').click();
    await noModal(page);
    check.equal(await textOf(page, '#FILE_RESULT', '(cancelled)'), '(cancelled)', 'Cancel returns nothing');

    await page.click('#SAVE_BUTTON');
    dialog = topModal(page);
    await dialog.waitFor({timeout: LIMIT_MS});
    await page.waitForFunction(() => document.querySelector('.yarrow-modal #FILE_DIALOG_NAME').value === 'training.dat', null, {timeout: LIMIT_MS});
    check.equal(await dialog.locator('#FILE_DIALOG_OK').textContent(), 'Save', 'the save dialog says Save');
    await dialog.locator('#FILE_DIALOG_OK').click();
    const question = '"training.dat" already exists. Do you want to replace it?';
    check.equal(await textOf(page, '.yarrow-modal #FILE_DIALOG_CONFIRM_TEXT', question), question, 'saving over a file asks first');
    if (screenshots) {
        await page.screenshot({path: path.join(screenshots, 'file-dialog-replace.png')});
    }
    await dialog.locator('#FILE_DIALOG_KEEP').click();
    // Cancel writes the dialog's values back (the name among them), then hides the question: type only
    // after that, or the name typed may be overwritten.
    await dialog.locator('#FILE_DIALOG_CONFIRM').waitFor({state: 'hidden', timeout: LIMIT_MS});
    await dialog.locator('#FILE_DIALOG_NAME').fill('export');
    await dialog.locator('#FILE_DIALOG_NAME').press('Enter');
    await noModal(page);
    check.equal(await textOf(page, '#FILE_RESULT', path.join(home, 'export.dat')), path.join(home, 'export.dat'),
                'the default extension is added (Enter is OK)');

    await context.close();

    // --- The way the program opens the browser: a private file:// page that forwards to the address ---
    const forward = path.join(forwardFolder, 'open.html');
    fs.writeFileSync(forward, '<!DOCTYPE html>\n<html><head><meta charset="utf-8"><meta http-equiv="refresh" content="0;url=' +
                              address.replace(/&/g, '&amp;') + '"></head><body></body></html>\n');
    const fromFile = await browser.newContext();
    const forwarded = await fromFile.newPage();
    await forwarded.goto('file://' + forward);
    await connected(forwarded);
    check.equal(new URL(forwarded.url()).pathname, '/host_test.html', 'the forwarding page leads to the window, with the cookie');
    check.ok(!forwarded.url().includes('token'), 'the token leaves the address bar after a start from the file', forwarded.url());
    await fromFile.close();
} catch (error) {
    check.ok(false, 'the test ran to its end', error.stack);
} finally {
    await browser.close();
    const code = await host.stop();
    check.equal(code, 0, 'the host ends cleanly on SIGTERM');
    fs.rmSync(home, {recursive: true, force: true});
    fs.rmSync(forwardFolder, {recursive: true, force: true});
}
check.finish();
