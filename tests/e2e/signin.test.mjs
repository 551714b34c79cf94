// Sign-in windows in the real app under Xvfb: a local https page (a test CA
// trusted by this run's processes only) redirects to the callback scheme, and the page of the
// main window hears "auth-window-callback" while the window closes; a window
// closed by request before its callback sends "auth-window-closed"; a plain
// http address is refused.
import assert from 'node:assert/strict';
import { readFile } from 'node:fs/promises';
import { createServer } from 'node:https';
import { join } from 'node:path';
import { after, before, test } from 'node:test';
import { callInPage, startApp } from './lib/app.mjs';
import { waitFor } from './lib/webdriver.mjs';
import { makeTestCa } from './lib/test-ca.mjs';

const SCHEME = 'quilo-test-auth';
const CALLBACK = `${SCHEME}://callback?code=c0de&state=5tate`;

let caFolder;
let testCa;
let server;
let origin;
let app;

const pages = {
	// Goes to the callback once loaded, as an account host does after sign-in.
	'/redirect': `<!doctype html><title>signing in</title><p>one moment</p>
    <script>setTimeout(() => { location.href = ${JSON.stringify(CALLBACK)}; }, 200);</script>`,
	// Stays put, and tries ways out that must all be refused.
	'/stay': `<!doctype html><title>sign in</title><p>sign in here</p>
    <a id="plain" href="http://127.0.0.1:9/">plain</a><a id="mail" href="mailto:help@example.test">mail</a>`
};

before(async () => {
	testCa = await makeTestCa();
	caFolder = testCa.folder;
	server = createServer(
		{
			cert: await readFile(join(caFolder, 'server.crt')),
			key: await readFile(join(caFolder, 'server.key'))
		},
		(request, response) => {
			const page = pages[new URL(request.url, 'https://localhost').pathname];
			response.writeHead(page ? 200 : 404, { 'Content-Type': 'text/html; charset=utf-8' });
			response.end(page ?? 'not here');
		}
	);
	await new Promise((done) => server.listen(0, '127.0.0.1', done));
	origin = `https://localhost:${server.address().port}`;
	app = await startApp();
	// Collect both sign-in events in the main page, as the front end does.
	const answer = await app.session.run('listen for the sign-in events', async () => {
		window.__signInEvents = [];
		const handler = window.__QUILO_IPC__.register((event) =>
			window.__signInEvents.push([event.event, event.payload])
		);
		for (const event of ['auth-window-callback', 'auth-window-closed', 'e2e-sentinel']) {
			const response = await fetch(`ipc://localhost/${encodeURIComponent('plugin:event|listen')}`, {
				method: 'POST',
				headers: { 'Content-Type': 'application/json' },
				body: JSON.stringify({ event, target: null, handler })
			});
			if (!response.ok) throw `listen ${event}: ${await response.text()}`;
		}
		return true;
	});
	assert.equal(answer.rejected, undefined, answer.rejected);
});

after(async () => {
	await app?.stop();
	server?.close();
	await testCa?.remove();
});

const heard = () => app.session.execute('read the sign-in events', () => window.__signInEvents);
const events = async () => (await heard()).filter(([event]) => event !== 'e2e-sentinel');
let sentinels = 0;
// The sign-in events sent before now. Events reach the page in the order they
// were sent, so once a sentinel sent now is heard, an event the app sent
// earlier (a late "closed" after a callback) has arrived too.
async function settledEvents() {
	const mark = ++sentinels;
	const sent = await callInPage(app.session, 'send a sentinel event', 'plugin:event|emit', {
		event: 'e2e-sentinel',
		payload: mark
	});
	assert.equal(sent.status, 200, sent.text);
	await waitFor('the sentinel event arrives', async () =>
		(await heard()).some(([event, payload]) => event === 'e2e-sentinel' && payload === mark)
	);
	return events();
}
const clearEvents = () =>
	app.session.execute('clear the sign-in events', () => (window.__signInEvents = []));

async function windowLabels() {
	const answer = await callInPage(app.session, 'list the windows', 'plugin:window|get_all_windows');
	assert.equal(answer.status, 200, answer.text);
	return answer.json;
}

async function openSignIn(path) {
	return callInPage(app.session, `open the sign-in window on ${path}`, 'sign_in_window', {
		url: `${origin}${path}`,
		scheme: SCHEME
	});
}

test('the callback reaches the page as auth-window-callback and the window closes', async () => {
	await clearEvents();
	const opened = await openSignIn('/redirect');
	assert.equal(opened.status, 200, opened.text);
	assert.equal(opened.json, null);
	await waitFor('the callback event arrives', async () => (await events()).length > 0, {
		timeoutMs: 30_000
	});
	await waitFor('the sign-in window is gone', async () =>
		(await windowLabels()).every((label) => !label.startsWith('sign-in'))
	);
	// A late "closed" event must not follow.
	assert.deepEqual(await settledEvents(), [['auth-window-callback', CALLBACK]]);
});

test('a window closed before its callback sends auth-window-closed once', async () => {
	await clearEvents();
	const opened = await openSignIn('/stay');
	assert.equal(opened.status, 200, opened.text);
	const label = (await windowLabels()).find((name) => name.startsWith('sign-in'));
	assert.ok(label, 'a sign-in window is listed');
	// The same close request as the window's close button.
	const closed = await callInPage(app.session, 'close the sign-in window', 'plugin:window|close', {
		label
	});
	assert.equal(closed.status, 200, closed.text);
	await waitFor('the closed event arrives', async () => (await events()).length > 0);
	assert.deepEqual(await settledEvents(), [['auth-window-closed', null]]);
	assert.ok(!(await windowLabels()).includes(label));
});

test('a newer window replaces the older silently; sign_in_window_close reports the newest', async () => {
	await clearEvents();
	assert.equal((await openSignIn('/stay')).status, 200);
	assert.equal((await openSignIn('/stay')).status, 200);
	await waitFor(
		'only one sign-in window is left',
		async () => (await windowLabels()).filter((label) => label.startsWith('sign-in')).length === 1
	);
	assert.deepEqual(await settledEvents(), []);
	const closed = await callInPage(
		app.session,
		'close every sign-in window',
		'sign_in_window_close'
	);
	assert.equal(closed.status, 200, closed.text);
	await waitFor('the closed event arrives', async () => (await events()).length > 0);
	assert.deepEqual(await settledEvents(), [['auth-window-closed', null]]);
});

test('addresses that are not https are refused before any window opens', async () => {
	const before = await windowLabels();
	for (const [url, text] of [
		['http://localhost/login', 'Not a web address: http://localhost/login'],
		['login', 'relative URL without a base']
	]) {
		const answer = await callInPage(app.session, `open ${url}`, 'sign_in_window', {
			url,
			scheme: SCHEME
		});
		assert.equal(answer.status, 400);
		assert.equal(answer.text, text);
	}
	assert.deepEqual(await windowLabels(), before);
});
