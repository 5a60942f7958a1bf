// The Training Arena with the real application in a real browser:
//   node run.sh arena_e2e.mjs YARROWSPAMFILTER YARROW SOURCE_DIR
// Messages are delivered with `yarrow send` as the interceptor delivers them; the Training Arena opens
// from the TRAINING page in a window of its own. Checked: training with the S and G keys ("Trained as",
// the status bar, the counts and the training saved when the window closes), sorting a text, a number
// and a date column, the slider's SpamSensitivity, a message arriving while the window is open, deleting
// several rows, the hostile message inert in the list and in the e-mail window, the window's size kept
// for the next opening.
// YARROW_SCREENSHOTS=<folder> also saves screenshots of the windows there (docs/images/).
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import {spawn, spawnSync} from 'node:child_process';
import {Checks, LIMIT_MS, connected, launchBrowser, noModal, openWindow, poll, stopProgram, topModal} from './harness.mjs';

const [program, yarrow, sourceDir] = process.argv.slice(2);
const check = new Checks();
const screenshots = process.env.YARROW_SCREENSHOTS;

const root = fs.mkdtempSync(path.join(os.tmpdir(), 'yarrow-arena-e2e-'));
const home = path.join(root, 'home');
const data = path.join(root, 'data');
const runtime = path.join(root, 'runtime');
for (const folder of [home, data, path.join(root, 'config'), runtime]) {
    fs.mkdirSync(folder, {recursive: true, mode: 0o700});
}
const user = path.join(data, 'brindlehq', 'Yarrow Spam Filter 3.00');
const userConfig = path.join(user, 'system', 'defaultuserconfig.cfg');
const trainingData = path.join(user, 'system', 'training.dat');
const addressFile = path.join(runtime, 'yarrowspamfilter', 'page-address');

// A user who has seen the welcome and the import offer.
fs.mkdirSync(path.dirname(userConfig), {recursive: true});
fs.writeFileSync(userConfig, fs.readFileSync(path.join(sourceDir, 'resources/system/defaultuserconfig.cfg'), 'utf8')
                                 .replace('<ShowWelcomeDialog>1', '<ShowWelcomeDialog>0')
                                 .replace('<AskToImport>1', '<AskToImport>0'));

const env = {
    ...process.env,
    HOME: home,
    XDG_DATA_HOME: data,
    XDG_CONFIG_HOME: path.join(root, 'config'),
    XDG_RUNTIME_DIR: runtime,
    XDG_DATA_DIRS: path.join(root, 'none'),
    BROWSER: 'true',  // the test opens the address itself
};

const configText = () => fs.readFileSync(userConfig, 'utf8');
const setting = (key) => (configText().match(new RegExp('<' + key + '>([^<]*)</' + key + '>')) || [])[1];
const configHas = (key, value) => poll(() => setting(key) === String(value), key + '=' + value);

/**
 * A message as a POP3 server answers RETR: status line, CR LF, dot-stuffed, terminated. The message is
 * UTF-8 text, or a Buffer of bytes that need not be.
 */
function send(message) {
    const bytes = Buffer.isBuffer(message) ? message : Buffer.from(message, 'utf8');
    const lines = bytes.toString('latin1').split('\n').map((line) => (line.startsWith('.') ? '.' + line : line));
    const reply = '+OK\r\n' + lines.join('\r\n') + '\r\n.\r\n';
    const result = spawnSync(yarrow, ['send', '-'], {env, input: Buffer.from(reply, 'latin1')});
    const answer = result.stdout.toString().trim();
    if (answer !== '1' && answer !== '2') {
        console.log('yarrow send answered "' + answer + '": ' + result.stderr.toString());
    }
    return answer;
}
function mail(from, subject, date, body) {
    return 'From: "' + from + '" <' + from.toLowerCase() + '@example.org>\nTo: "Me" <me@example.org>\nSubject: ' + subject +
           '\nDate: ' + date + '\nMessage-ID: <' + subject.replace(/\W/g, '') + '@example.org>\n\n' + body + '\n';
}

const hostileSubject = '<script>window.owned=1</script>Win \u202Eexe.gnp';
// Markup in every field, a right-to-left override, malformed UTF-8 and a 410 kB line.
const hostile = Buffer.concat([
    Buffer.from('From: "Eve\' onmouseover=\'window.owned=2" <eve@example.org>\nTo: me@example.org\nSubject: ' +
                hostileSubject + '\nDate: Mon, 3 Jan 2022 09:00:00 +0000\nMIME-Version: 1.0\n' +
                'Content-Type: text/plain; charset=utf-8\n\n' +
                '<img src=x onerror="window.owned=3"><a href="javascript:window.owned=4">prize</a> ', 'utf8'),
    Buffer.from([0xC3, 0x28, 0x20, 0xFF, 0x0A]),
    Buffer.from('x'.repeat(410000) + '\n', 'utf8'),
]);

const messages = [
    mail('Alice', 'Lunch on Friday', 'Wed, 2 Mar 2022 10:00:00 +0000', 'see you at noon in the canteen'),
    mail('Bob', 'Cheap pills', 'Fri, 1 Jan 2021 08:00:00 +0000', 'buy cheap pills now, discount offer '.repeat(200)),
    mail('Carol', 'Minutes of the meeting', 'Sun, 5 Jun 2022 12:00:00 +0000', 'the minutes are below '.repeat(60)),
    mail('Dave', 'Aardvark news', 'Tue, 1 Feb 2022 07:00:00 +0000', 'a short one'),
];

async function start() {
    fs.rmSync(addressFile, {force: true});
    const child = spawn(program, [], {env, stdio: ['ignore', 'inherit', 'inherit']});
    await poll(() => fs.existsSync(addressFile) && fs.readFileSync(addressFile, 'utf8').trim() !== '', 'the address');
    return {child, address: fs.readFileSync(addressFile, 'utf8').trim()};
}
async function answerTrayNotice(page) {
    try {
        await page.waitForFunction(() => Array.from(document.querySelectorAll('.yarrow-modal #MESSAGE_TEXT'))
                                       .some((t) => t.textContent.includes('system tray')), null, {timeout: 5000});
    } catch (error) {
        return;
    }
    await topModal(page).locator('#MESSAGE_BUTTON_OK').click();
    await noModal(page);
}
async function shot(page, name) {
    if (screenshots) {
        await page.screenshot({path: path.join(screenshots, name + '.png')});
    }
}

/** Opens the Training Arena from the TRAINING page and resolves with its window once it lists `rows`. */
async function openArena(context, page, rows) {
    const [arena] = await Promise.all([context.waitForEvent('page', {timeout: LIMIT_MS}),
                                       page.click('#TRAINING_OPEN_TRAINING_ARENA_BUTTON')]);
    await connected(arena);
    await arena.waitForFunction((n) => document.querySelectorAll('#TA_LIST_ROWS .ta-row').length === n, rows,
                                {timeout: LIMIT_MS}).catch(() => {});
    return arena;
}
const rowTexts = (arena, column) => arena.$$eval('#TA_LIST_ROWS .ta-row .ta-c' + column, (cells) => cells.map((c) => c.textContent));
const rowOf = (arena, subject) => arena.locator('#TA_LIST_ROWS .ta-row', {has: arena.locator('.ta-c3', {hasText: subject})});
async function waitText(arena, selector, text) {
    await arena.waitForFunction(([s, t]) => document.querySelector(s).textContent === t, [selector, text], {timeout: LIMIT_MS})
        .catch(() => {});
    return arena.textContent(selector);
}
async function cellOf(arena, subject, column, text) {
    await arena.waitForFunction(([s, c, t]) => Array.from(document.querySelectorAll('#TA_LIST_ROWS .ta-row'))
                                    .some((r) => r.querySelector('.ta-c3').textContent === s && r.querySelector('.ta-c' + c).textContent === t),
                                [subject, column, text], {timeout: LIMIT_MS}).catch(() => {});
    return rowOf(arena, subject).locator('.ta-c' + column).textContent();
}

const browser = await launchBrowser();
let app = null;
try {
    app = await start();
    const context = await browser.newContext({viewport: null});
    const page = await openWindow(context, app.address);
    await answerTrayNotice(page);
    await Promise.all([page.waitForNavigation(), page.click('.menu a[href="/training.html"]')]);
    await connected(page);

    // --- Empty ----------------------------------------------------------------------------------
    let arena = await openArena(context, page, 0);
    check.equal(await waitText(arena, '#TA_STATUS_0', '0 messages, 0 untrained  messages.'),
                '0 messages, 0 untrained  messages.', 'an empty Training Arena says so');
    await shot(arena, 'training-arena-empty');
    await arena.close();
    check.ok(await poll(() => setting('TADialogXPos') !== '-10000', 'the place'), 'closing the window ends it');

    // Deliveries are served while the main window runs.
    await poll(() => send(messages[0]) !== '', 'the delivery socket');
    for (const message of messages.slice(1)) {
        check.ok(['1', '2'].includes(send(message)), 'a message is delivered');
    }
    check.equal(send(hostile), '1', 'the hostile message is delivered (untrained filter: good)');

    // --- Opening: five rows, the status bar -----------------------------------------------------
    arena = await openArena(context, page, 5);
    check.equal(await arena.title(), 'Training Arena', 'the window of its own is the Training Arena');
    check.equal((await rowTexts(arena, 3)).length, 5, 'every stored message is listed');
    check.equal(await waitText(arena, '#TA_STATUS_0', '5 messages, 5 untrained  messages.'),
                '5 messages, 5 untrained  messages.', 'the status bar counts');
    check.equal(await arena.textContent('#TA_STATUS_1'), 'Trained on 0 good and 0 spam messages.', 'the trained counts');
    check.ok(await arena.isDisabled('#TA_SPAM'), 'Spam waits for a selection');
    check.equal(await arena.evaluate(() => window.owned), undefined, 'the hostile row did not run');
    check.ok((await rowTexts(arena, 3)).includes(hostileSubject), 'the hostile subject is listed as text');
    await shot(arena, 'training-arena');

    // --- Train with S, re-mark with G -----------------------------------------------------------
    const before = fs.existsSync(trainingData) ? fs.statSync(trainingData).mtimeMs : 0;
    await rowOf(arena, 'Cheap pills').click();
    await arena.waitForFunction(() => !document.querySelector('#TA_SPAM').disabled, null, {timeout: LIMIT_MS}).catch(() => {});
    check.ok(!(await arena.isDisabled('#TA_OPEN')), 'Open is enabled for one row');
    await arena.keyboard.press('s');
    check.equal(await cellOf(arena, 'Cheap pills', 0, 'Spam'), 'Spam', 'S trains the row: "Trained as" Spam');
    check.equal(await waitText(arena, '#TA_STATUS_1', 'Trained on 0 good and 1 spam messages.'),
                'Trained on 0 good and 1 spam messages.', 'the status bar counts the training');
    check.equal(await waitText(arena, '#TA_STATUS_0', '5 messages, 4 untrained  messages.'),
                '5 messages, 4 untrained  messages.', 'one message less is untrained');
    await rowOf(arena, 'Lunch on Friday').click();
    await arena.keyboard.press('g');
    check.equal(await cellOf(arena, 'Lunch on Friday', 0, 'Good'), 'Good', 'G trains a row as good');
    await rowOf(arena, 'Cheap pills').click();
    await arena.keyboard.press('g');
    check.equal(await cellOf(arena, 'Cheap pills', 0, 'Good'), 'Good', 'a spam row re-marked as good');
    check.equal(await waitText(arena, '#TA_STATUS_1', 'Trained on 2 good and 0 spam messages.'),
                'Trained on 2 good and 0 spam messages.', 're-marking moves both counts');
    await rowOf(arena, 'Cheap pills').click();
    await arena.keyboard.press('s');
    check.equal(await waitText(arena, '#TA_STATUS_1', 'Trained on 1 good and 1 spam messages.'),
                'Trained on 1 good and 1 spam messages.', 'and back to spam');

    // --- Sorting: text, number, date ------------------------------------------------------------
    await arena.click('#TA_COL_3');
    await arena.waitForFunction(() => document.querySelector('#TA_COL_3_ARROW').textContent === '\u25B2', null, {timeout: LIMIT_MS}).catch(() => {});
    const subjects = await rowTexts(arena, 3);
    check.equal(subjects, [...subjects].sort((a, b) => a.toLowerCase().localeCompare(b.toLowerCase(), 'en')),
                'the first click sorts the subjects ascending');
    await arena.click('#TA_COL_5');
    await arena.waitForFunction(() => document.querySelector('#TA_COL_5_ARROW').textContent === '\u25BC', null, {timeout: LIMIT_MS}).catch(() => {});
    const sizes = (await rowTexts(arena, 5)).map((s) => parseInt(s, 10));
    check.equal(sizes, [...sizes].sort((a, b) => b - a), 'the next click (another column) sorts the sizes descending, as numbers');
    await arena.click('#TA_COL_4');
    await arena.waitForFunction(() => document.querySelector('#TA_COL_4_ARROW').textContent === '\u25B2', null, {timeout: LIMIT_MS}).catch(() => {});
    check.equal(await rowTexts(arena, 3), ['Cheap pills', hostileSubject, 'Aardvark news', 'Lunch on Friday', 'Minutes of the meeting'],
                'dates sort by their time');
    check.equal(await arena.textContent('#TA_COL_3_ARROW'), '', 'only the sorted column shows an arrow');

    // --- Slider --------------------------------------------------------------------------------
    await arena.$eval('#TA_SLIDER', (slider) => {
        slider.value = '3';
        slider.dispatchEvent(new Event('change', {bubbles: true}));
    });
    check.ok(await configHas('SpamSensitivity', 3), 'the slider moves SpamSensitivity');

    // --- Incoming mail while open -------------------------------------------------------------
    send(mail('Frank', 'Arrived while open', 'Thu, 7 Jul 2022 07:00:00 +0000', 'fresh'));
    await arena.waitForFunction(() => document.querySelectorAll('#TA_LIST_ROWS .ta-row').length === 6, null, {timeout: LIMIT_MS}).catch(() => {});
    check.equal((await rowTexts(arena, 3)).at(-1), 'Arrived while open', 'a message arriving while open appears at the end');

    // --- Context menu ---------------------------------------------------------------------------
    await rowOf(arena, 'Aardvark news').click();
    await rowOf(arena, 'Minutes of the meeting').click({modifiers: ['Shift']});
    check.equal(await waitText(arena, '#TA_STATUS_0', '3 messages are selected.'), '3 messages are selected.', 'Shift selects a range');
    await shot(arena, 'training-arena-selection');
    await rowOf(arena, 'Aardvark news').click({button: 'right'});
    await arena.waitForFunction(() => !document.querySelector('#TA_MENU').hidden && document.querySelector('#TA_MENU_OPEN').disabled,
                                null, {timeout: LIMIT_MS}).catch(() => {});
    check.ok(await arena.isVisible('#TA_MENU'), 'right-click on a row opens the menu');
    check.ok(await arena.isDisabled('#TA_MENU_OPEN') && await arena.isDisabled('#TA_MENU_SOURCE'),
             'with several rows, "Open as plaintext" and "View source" are greyed');
    await shot(arena, 'training-arena-menu');
    await arena.keyboard.press('Escape');
    check.ok(await arena.isHidden('#TA_MENU'), 'Escape closes the menu');

    // --- Delete several -----------------------------------------------------------------------
    await rowOf(arena, 'Lunch on Friday').click();
    await rowOf(arena, 'Arrived while open').click({modifiers: ['Control']});
    await arena.keyboard.press('Delete');
    await arena.waitForFunction(() => document.querySelectorAll('#TA_LIST_ROWS .ta-row').length === 4, null, {timeout: LIMIT_MS}).catch(() => {});
    const left = await rowTexts(arena, 3);
    check.equal(left.filter((s) => s === 'Lunch on Friday' || s === 'Arrived while open'), [], 'Delete removes exactly the selected rows');
    check.equal(left.length, 4, 'the others stay');

    // --- The hostile message in the e-mail window ------------------------------------------------
    const [email] = await Promise.all([context.waitForEvent('page', {timeout: LIMIT_MS}),
                                       rowOf(arena, 'exe.gnp').dblclick()]);
    await connected(email);
    await email.waitForFunction(() => document.querySelector('#EMAIL_DIALOG_BODY_FIELD').textContent.length > 0, null,
                                {timeout: LIMIT_MS}).catch(() => {});
    check.equal(await email.title(), 'Filter training - is this e-mail a spam?', 'the e-mail window opens on a double click');
    check.equal(await email.textContent('#EMAIL_DIALOG_SUBJECT_FIELD'), hostileSubject, 'the subject is shown as text');
    const body = await email.textContent('#EMAIL_DIALOG_BODY_FIELD');
    check.ok(body.includes('<a href="javascript:window.owned=4">') && body.endsWith('[THE E-MAIL HAS BEEN TRUNCATED]'),
             'the body is text, cut after 400,000 bytes with its line');
    check.equal(await email.evaluate(() => document.querySelectorAll('body img, body script:not([src]), body a').length), 0,
                'nothing of the message became an element');
    await shot(email, 'email-window');
    check.equal(await email.evaluate(() => window.owned), undefined, 'the marker stays unset in the e-mail window');
    await Promise.all([email.waitForEvent('close', {timeout: LIMIT_MS}), email.click('#EMAIL_DIALOG_SPAM_BUTTON')]);
    check.equal(await cellOf(arena, hostileSubject, 0, 'Spam'), 'Spam', '"Train as spam" in the e-mail window trains the row');
    check.equal(await arena.evaluate(() => window.owned), undefined, 'the marker stays unset in the Training Arena');

    // --- Size kept, training saved on close --------------------------------------------------------
    await arena.setViewportSize({width: 700, height: 450});
    await new Promise((r) => setTimeout(r, 1500));  // the page reports its place after a resize
    await arena.close();
    check.ok(await configHas("TADialogXSize", 700) && await configHas("TADialogYSize", 450), 'the size is written back on close');
    check.ok(await configHas('TrainedOnGood', 1) && await configHas('TrainedOnSpam', 2), 'the counts are written back');
    check.ok(await configHas('SortOnColumn', 4) && await configHas('SortAscending', 1), 'the sort is written back');
    check.ok(await poll(() => fs.existsSync(trainingData) && fs.statSync(trainingData).mtimeMs > before, 'training.dat'),
             'the training is saved when the window closes');

    arena = await openArena(context, page, 4);
    check.equal(await arena.evaluate(() => [window.innerWidth, window.innerHeight]), [700, 450], 'the size survives a reopen');
    check.equal(await waitText(arena, '#TA_STATUS_1', 'Trained on 1 good and 2 spam messages.'),
                'Trained on 1 good and 2 spam messages.', 'the counts come back');
    check.equal(await cellOf(arena, 'Cheap pills', 0, 'Spam'), 'Spam', 'the marks come back (the history was saved)');
    await arena.reload();
    await connected(arena);
    await arena.waitForFunction(() => document.querySelectorAll('#TA_LIST_ROWS .ta-row').length === 4, null, {timeout: LIMIT_MS}).catch(() => {});
    check.equal((await rowTexts(arena, 3)).length, 4, 'a reload does not end the window');

    // --- Mail the user has: an mbox file, trained as spam -------------------------------------------
    const mbox = path.join(home, 'old-spam.mbox');
    fs.writeFileSync(mbox, ['One', 'Two', 'Three'].map((n) => 'From spammer@example.org Mon Jan  3 09:00:00 2022\n' +
                                                           mail('Spammer', 'Old spam ' + n, 'Mon, 3 Jan 2022 09:00:00 +0000', 'act now ' + n))
                               .join('\n'));
    await arena.selectOption('#TA_ADD_AS', 'spam');
    await arena.click('#TA_ADD_MAIL');
    const chooser = topModal(arena);
    await chooser.waitFor({timeout: LIMIT_MS});
    check.ok(await chooser.isVisible(), 'the file dialog opens in the Training Arena window');
    await chooser.locator('#FILE_DIALOG_NAME').fill(mbox);
    await chooser.locator('#FILE_DIALOG_OK').click();
    check.equal(await waitText(arena, '#TA_ADD_RESULT', 'Added 3 messages from ' + mbox + '.'),
                'Added 3 messages from ' + mbox + '.', 'the messages of an mbox file are added');
    check.equal(await waitText(arena, '#TA_STATUS_1', 'Trained on 1 good and 5 spam messages.'),
                'Trained on 1 good and 5 spam messages.', 'and trained as spam');
    check.equal(await cellOf(arena, 'Old spam Two', 0, 'Spam'), 'Spam', 'an added message is listed as trained');
    check.ok((await arena.textContent('#TA_LEARNING_STATE')).includes('different words'), 'the learning state is shown');
    await shot(arena, 'training-arena-added');
    await arena.close();
    check.ok(await poll(() => setting("TADialogXSize") === "700", 'closed'), 'closing ends it');
} finally {
    await browser.close();
    if (app) {
        check.equal(await stopProgram(app.child), 0, 'the application ends cleanly');
    }
    fs.rmSync(root, {recursive: true, force: true});
}
check.finish();
