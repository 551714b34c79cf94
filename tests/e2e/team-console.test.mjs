// The team console in the real executable: a signed-in staff member lands on
// "/admin"; Ctrl+R, Ctrl+Tab and Ctrl+1…9, typed on the X display, reach the
// page (not the toolkit) and never reload it; the open tabs and each company's
// position survive a restart; a branding colour typed key by key on the X
// display stays in its field and is saved; "Link Telegram" opens the bot's address in the
// default handler (a script in the private XDG home that records what it was
// given); the messaging-agent console loads through the native HTTP plug-in
// and a sent request round-trips. Runs under scripts/with-display and
// scripts/with-keyring with the stand-in servers on the test settings' ports
// and the test CA trusted.
import assert from 'node:assert/strict';
import { execFile } from 'node:child_process';
import { chmod, mkdir, mkdtemp, readdir, readFile, rm, writeFile } from 'node:fs/promises';
import { tmpdir } from 'node:os';
import { join, resolve } from 'node:path';
import { after, before, test } from 'node:test';
import { promisify } from 'node:util';
import { appBinary, startApp, writeAccountStore } from './lib/app.mjs';
import { appPid } from './lib/processes.mjs';
import { waitFor } from './lib/webdriver.mjs';
import { makeTestCa } from './lib/test-ca.mjs';

const ROOT = resolve(import.meta.dirname, '../..');
const settings = JSON.parse(await readFile(join(ROOT, 'app-context/settings.test.json'), 'utf8'));
const API = settings.api_url;
const { start: startStandIn } = await import(join(ROOT, 'testing/stand-in/server.mjs'));
const { addAgentModules } = await import(join(ROOT, 'testing/stand-in/routes/agent.mjs'));
const run = promisify(execFile);

let standIn;
let caFolder;
let testCa;
let folders;
let app;

before(async () => {
	testCa = await makeTestCa();
	caFolder = testCa.folder;
	standIn = await startStandIn({
		port: Number(new URL(settings.api_url).port),
		httpsPort: Number(new URL(settings.account_url).port),
		cert: join(caFolder, 'server.crt'),
		key: join(caFolder, 'server.key')
	});
	addAgentModules(standIn.state);
	// A saved colour: text typed over it that is no colour yet must not bring it back.
	standIn.state.seed.companies.find((c) => c.id.endsWith('/310')).color = '#aa0000';

	const home = await mkdtemp(join(tmpdir(), 'quilo-team-e2e-'));
	folders = {
		HOME: home,
		XDG_DATA_HOME: join(home, '.local/share'),
		XDG_CONFIG_HOME: join(home, '.config'),
		XDG_CACHE_HOME: join(home, '.cache')
	};
	for (const folder of Object.values(folders)) await mkdir(folder, { recursive: true });
	// The default handler of https addresses: records what it was asked to open.
	const handler = join(home, 'open-url');
	await writeFile(handler, `#!/bin/sh\necho "$1" >> "${join(home, 'opened')}"\n`);
	await chmod(handler, 0o755);
	await mkdir(join(folders.XDG_DATA_HOME, 'applications'), { recursive: true });
	await writeFile(
		join(folders.XDG_DATA_HOME, 'applications/url-recorder.desktop'),
		`[Desktop Entry]\nType=Application\nName=url recorder\nExec=${handler} %u\nMimeType=x-scheme-handler/https;\n`
	);
	await writeFile(
		join(folders.XDG_CONFIG_HOME, 'mimeapps.list'),
		'[Default Applications]\nx-scheme-handler/https=url-recorder.desktop\n'
	);
	// A signed-in staff member: the session's tokens in the store file (the
	// app moves them into the keyring on start).
	const tokens = await (
		await fetch(`${API}/__test/session`, {
			method: 'POST',
			body: JSON.stringify({ email: 'team@quilo.test' })
		})
	).json();
	await writeAccountStore(folders, settings.bundle_id, tokens);
	app = await startApp({ env: folders });
});

after(async () => {
	await stopApp(app);
	await standIn?.close();
	await testCa?.remove();
	if (folders) await rm(folders.HOME, { recursive: true, force: true });
});

async function stopApp(running) {
	if (!running) return;
	await running.session.close();
	await running.driver.stop();
	await rm(running.home, { recursive: true, force: true });
}

const present = (selector) =>
	app.session.execute(`look for ${selector}`, (s) => !!document.querySelector(s), selector);
const click = (step, selector) =>
	app.session.execute(
		step,
		(s) => {
			const node = document.querySelector(s);
			if (node) node.click();
			return !!node;
		},
		selector
	);
const clickWhenThere = async (step, selector) => {
	await waitFor(step, () => present(selector), { timeoutMs: 30_000 });
	await click(step, selector);
};
// Types into a field the way the page's bindings hear it.
const type = (step, selector, text) =>
	app.session.execute(
		step,
		(s, value) => {
			const field = document.querySelector(s);
			if (!field) return false;
			field.value = value;
			field.dispatchEvent(new Event('input', { bubbles: true }));
			return true;
		},
		selector,
		text
	);
const selectedTab = () =>
	app.session.execute('read the selected tab', () =>
		document
			.querySelector('[data-company-tab][aria-selected="true"]')
			?.getAttribute('data-company-tab')
	);
const openTabs = () =>
	app.session.execute('read the tabs', () =>
		[...document.querySelectorAll('[data-company-tab]')].map((e) => e.dataset.companyTab)
	);
const recorded = (method, path) =>
	standIn.state.requests.filter((r) => r.method === method && r.path === path);

// A company from the overview, shown on one of its settings sections.
async function openCompanyOn(id, section) {
	await click('show all companies', '[data-testid="logo"]');
	await clickWhenThere(`open company ${id}`, `[data-company-card="${id}"]`);
	await waitFor(`company ${id} is selected`, async () => (await selectedTab()) === id);
	// A company opens where it was left, or in its first activation.
	if (await present('[data-testid="back-to-company"]'))
		await click('back to the company', '[data-testid="back-to-company"]');
	await clickWhenThere(`choose ${section}`, `[data-section="${section}"]`);
	await waitFor(`${section} of ${id} is shown`, () =>
		present(`[data-testid="company-page"][data-section="${section}"]`)
	);
}

// Keys typed on the X display into the app's window, as a user types them:
// the toolkit sees them first and hands on what it does not take.
async function onWindow(...xdotool) {
	const pid = await appPid(app.driver, appBinary());
	const { stdout } = await run('xdotool', [
		'search',
		'--sync',
		'--onlyvisible',
		'--pid',
		String(pid)
	]);
	const window = stdout.trim().split('\n')[0];
	await run('xdotool', ['windowfocus', '--sync', window, ...xdotool]);
}
const press = (keys) => onWindow('key', '--clearmodifiers', keys);
// Text typed into the focused field.
const typeKeys = (text) => onWindow('type', '--clearmodifiers', text);

// The section each company is left on, in the order their tabs open.
const LEFT_ON = [
	['42', 'contacts'],
	['310', 'branding'],
	['320', 'notifications']
];

test('a signed-in staff member lands on "/admin" and opens companies in tabs', async () => {
	await waitFor(
		'the start page sends staff to /admin',
		() =>
			app.session.execute(
				'read the page',
				() => location.pathname === '/admin' && !!document.querySelector('[data-page="admin"]')
			),
		{ timeoutMs: 60_000 }
	);
	for (const [id, section] of LEFT_ON) await openCompanyOn(id, section);
	assert.deepEqual(await openTabs(), ['42', '310', '320']);
});

test('Ctrl+1…9, Ctrl+Tab and Ctrl+R reach the page and never reload it', async () => {
	await app.session.execute('mark the document', () => {
		window.__sameDocument = true;
	});
	const sameDocument = () =>
		app.session.execute('is it the same document', () => window.__sameDocument === true);
	// Each press from the tab the previous one left selected.
	const presses = [
		['ctrl+1', '42', 'contacts'],
		['ctrl+2', '310', 'branding'],
		['ctrl+3', '320', 'notifications'],
		['ctrl+1', '42', 'contacts'],
		// 9 is the last tab however many there are.
		['ctrl+9', '320', 'notifications'],
		['ctrl+Tab', '42', 'contacts'],
		['ctrl+Tab', '310', 'branding'],
		['ctrl+shift+Tab', '42', 'contacts']
	];
	for (const [keys, id, section] of presses) {
		await press(keys);
		await waitFor(`${keys} selects ${id}`, async () => (await selectedTab()) === id);
		await waitFor(`${keys} shows ${section} of ${id}`, () =>
			present(`[data-testid="company-page"][data-section="${section}"]`)
		);
		assert.equal(await sameDocument(), true, `${keys} reloaded the page`);
	}

	// Ctrl+R is the console's refresh: the companies and the manifests again.
	const manifestsBefore = recorded('GET', '/app/admin/manifests').length;
	await press('ctrl+r');
	await waitFor(
		'Ctrl+R refreshes the console',
		() => recorded('GET', '/app/admin/manifests').length > manifestsBefore
	);
	await waitFor('the refresh ends', () => present('[data-testid="refresh"]:not([disabled])'));
	assert.equal(await sameDocument(), true, 'Ctrl+R reloaded the page');
	assert.equal(await selectedTab(), '42');
	assert.ok(await present('[data-testid="company-page"][data-section="contacts"]'));
});

// The page's local storage as the web view keeps it on disk, every file of it.
async function storedBytes() {
	const root = join(folders.XDG_DATA_HOME, settings.bundle_id, 'webview');
	const files = [];
	const walk = async (folder) => {
		for (const entry of await readdir(folder, { withFileTypes: true }).catch(() => [])) {
			const path = join(folder, entry.name);
			if (entry.isDirectory()) await walk(path);
			else if (/localstorage/i.test(path)) files.push(path);
		}
	};
	await walk(root);
	const parts = await Promise.all(files.map((f) => readFile(f).catch(() => Buffer.alloc(0))));
	return Buffer.concat(parts);
}

test("the tabs and each company's position survive a restart", async () => {
	const values = [
		JSON.stringify(['42', '310', '320']),
		...LEFT_ON.map(([, section]) => JSON.stringify({ section, instance: null }))
	];
	// The web view writes local storage to disk a moment after the page sets it.
	await waitFor(
		'the tabs and positions are on disk',
		async () => {
			const bytes = await storedBytes();
			return values.every(
				(v) => bytes.includes(Buffer.from(v, 'utf16le')) || bytes.includes(Buffer.from(v, 'utf8'))
			);
		},
		{ timeoutMs: 30_000 }
	);
	await stopApp(app);
	app = undefined;
	app = await startApp({ env: folders });
	await waitFor('the restarted app shows the tabs', async () => (await openTabs()).length === 3, {
		timeoutMs: 60_000
	});
	assert.deepEqual(await openTabs(), ['42', '310', '320']);
	for (const [id, section] of LEFT_ON) {
		await click(`pick the tab of ${id}`, `[data-company-tab="${id}"]`);
		await waitFor(`${id} reopens on ${section}`, () =>
			present(`[data-testid="company-page"][data-section="${section}"]`)
		);
	}
});

test('a branding colour typed key by key stays in its field and is saved', async () => {
	await click('pick Bianchi', '[data-company-tab="310"]');
	await waitFor('Bianchi is selected', async () => (await selectedTab()) === '310');
	if (await present('[data-testid="back-to-company"]'))
		await click('back to the company', '[data-testid="back-to-company"]');
	await clickWhenThere('choose the branding', '[data-section="branding"]');
	const field = '[data-testid="color-text"]';
	await waitFor('the colour field', () => present(field));
	const shown = () =>
		app.session.execute('read the colour field', (s) => document.querySelector(s).value, field);
	assert.equal(await shown(), '#aa0000');
	await app.session.execute(
		'put the cursor in the colour field',
		(s) => {
			const input = document.querySelector(s);
			input.focus();
			input.select();
		},
		field
	);
	// Each key on its own, through the toolkit and WebKit's own input events:
	// the text in between is no colour yet and stays as typed.
	let typed = '';
	for (const key of '#A0B1C2') {
		await typeKeys(key);
		typed += key;
		await waitFor(`the field shows "${typed}"`, async () => (await shown()) === typed);
	}
	await clickWhenThere('press Save', '[data-testid="save-color"]');
	const patch = await waitFor('the colour reached the server', () =>
		recorded('PATCH', '/app/admin/companies/310').at(-1)
	);
	assert.deepEqual(JSON.parse(patch.body), { color: '#a0b1c2', colorSecondary: null });
});

test('"Link Telegram" opens the bot in the default handler', async () => {
	await click('pick Rossi', '[data-company-tab="42"]');
	await clickWhenThere('choose the notifications', '[data-section="notifications"]');
	await clickWhenThere('press "Link Telegram"', '[data-testid="telegram-link"]');
	const opened = await waitFor(
		'the address was opened',
		async () =>
			(await readFile(join(folders.HOME, 'opened'), 'utf8').catch(() => '')).trim() || undefined
	);
	assert.match(opened, /^https:\/\/t\.me\/quilo_team_bot\?start=L\d+$/);
	// The page waits for the staff member to press Start, with the code to send.
	assert.ok(await present('[data-testid="telegram-waiting"]'));
});

test('the agent console loads through the native HTTP plug-in and a sent request round-trips', async () => {
	const agent = standIn.state.agent.agents.get('42/wa-1');
	const known = new Set(agent.requests.map((r) => r.id));
	await click('pick Rossi', '[data-company-tab="42"]');
	await clickWhenThere('open the WhatsApp agent', '[data-module-item="whatsapp"]');
	await waitFor('the agent overview', () => present('[data-testid="agent-overview"]'), {
		timeoutMs: 30_000
	});
	// The view came from the core's HTTP client, not from the page's fetch:
	// neither the page's origin nor WebKit's user agent reached the server.
	const views = standIn.state.requests.filter(
		(r) => r.method === 'GET' && /^\/app\/(admin\/)?wa\/42\/wa-1$/.test(r.path)
	);
	const view = views.at(-1);
	assert.ok(
		view,
		`the agent view was asked for (${standIn.state.requests.map((r) => r.path).join(' ')})`
	);
	assert.equal(view.headers.origin, undefined);
	assert.doesNotMatch(view.headers['user-agent'] ?? '', /AppleWebKit/);

	await clickWhenThere('open the send tab', '[data-section-item="send"]');
	await clickWhenThere('choose a FAQ', '[data-kind="faq"]');
	await clickWhenThere('add a row', '[data-testid="wa-faq-items"] > button');
	await waitFor('the row is there', () => present('#wa-faq-items-0-q'));
	await type('type the question', '#wa-faq-items-0-q', 'Avete il parcheggio?');
	await type('type the answer', '#wa-faq-items-0-a', 'Sì, gratuito.');
	await clickWhenThere('press Send', '[data-testid="send"]:not([disabled])');

	const sent = await waitFor('the server has the request', () =>
		agent.requests.find((r) => !known.has(r.id))
	);
	assert.equal(sent.kind, 'faq');
	assert.deepEqual(sent.data, { items: [{ q: 'Avete il parcheggio?', a: 'Sì, gratuito.' }] });
	const post = recorded('POST', '/app/wa/42/wa-1/requests').at(-1);
	assert.equal(post.headers.origin, undefined);

	await clickWhenThere('open the requests', '[data-section-item="requests"]');
	const shown = await waitFor('the request comes back from the server', () =>
		app.session.execute(
			'read the request',
			(id) =>
				document.querySelector(
					`[data-testid="request"][data-id="${id}"] [data-testid="request-data"]`
				)?.textContent,
			sent.id
		)
	);
	assert.match(shown, /Avete il parcheggio\?/);
	assert.match(shown, /Sì, gratuito\./);
	assert.equal(await present('[data-testid="request"][data-pending="true"]'), false);
});
