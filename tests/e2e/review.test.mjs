// The site review in the real executable, signed in as a customer whose
// company has the seeded site-review module: its site (a page served here)
// opens in the real review browser (Debian's Chromium through the review
// tests' wrapper, found as "Google Chrome" in the private home), an element
// is picked and the note saved with trusted input from a second DevTools
// connection; the stand-in gets the report and its two screenshots, the
// reports list shows it, "Show on the site" opens its card in the overlay,
// and closing the browser's window ends the review and the browser. Runs
// under scripts/with-display and scripts/with-keyring with the stand-in
// servers on the test settings' ports.
import assert from 'node:assert/strict';
import { mkdir, readFile, symlink } from 'node:fs/promises';
import { createServer } from 'node:http';
import { join } from 'node:path';
import { after, before, test } from 'node:test';
import { ROOT, settings, startCustomerWorld } from './lib/customer-world.mjs';
import { readPng } from './lib/png.mjs';
import { KEYS, ReviewBrowser } from './lib/review-browser.mjs';
import { waitFor } from './lib/webdriver.mjs';

const { seedReviewModule, REVIEW_COMPANY, REVIEW_INSTANCE } = await import(
	join(ROOT, 'testing/stand-in/routes/review.mjs')
);

const PAGES = join(ROOT, 'tests/fixtures/review/pages');
const FEEDBACK = `${REVIEW_COMPANY}/${REVIEW_INSTANCE}/feedback`;
const NOTE = 'The greeting is "too" <b>small</b>';
const SLOW = { timeoutMs: 60_000 };

let world;
let site;
let siteUrl;
let browser;

const present = (selector) => world.present(selector);
// Waits for `selector` and clicks it; a loaded machine can take a while to list the modules.
const press = (step, selector) => waitFor(step, () => world.click(step, selector), SLOW);
const reports = () => world.standIn.state.blocks.items.get(FEEDBACK) ?? [];
const attachment = (id, name) =>
	world.standIn.state.blocks.attachments.get(`${FEEDBACK}/${id}/${name}`);
const profile = () =>
	join(
		world.home,
		'.local/share',
		settings.bundle_id,
		'browser-profile-iterate',
		String(Number(REVIEW_COMPANY))
	);
// What the app says on screen: its notices and the reports block's state.
// The app's notices on show.
const notices = () =>
	world.session.execute('read the notices', () =>
		[...document.querySelectorAll('[data-sonner-toast]')].map((t) => t.textContent.trim())
	);
// Waits as waitFor does; a failure also names the notices the app showed meanwhile.
async function expect(step, probe, options = SLOW) {
	const said = new Set();
	try {
		return await waitFor(
			step,
			async () => {
				for (const text of await notices()) said.add(text);
				return probe();
			},
			options
		);
	} catch (error) {
		throw new Error(`${error.message}; the app said: ${JSON.stringify([...said])}`);
	}
}
const formOpen = () => browser.probe("r.querySelector('form').matches(':popover-open')");

// The site under review: the overlay tests' page on this computer.
async function serveSite() {
	const pages = {
		'/': await readFile(join(PAGES, 'site.html')),
		'/second': await readFile(join(PAGES, 'second.html'))
	};
	const server = createServer((req, res) => {
		const page = pages[new URL(req.url, 'http://x').pathname];
		res.writeHead(page ? 200 : 404, { 'Content-Type': 'text/html; charset=utf-8' });
		res.end(page ?? 'not found');
	});
	await new Promise((resolve) => server.listen(0, '127.0.0.1', resolve));
	return server;
}

before(async () => {
	site = await serveSite();
	siteUrl = `http://127.0.0.1:${site.address().port}/`;
	world = await startCustomerWorld({
		seed: (state) => seedReviewModule(state, { links: [{ url: siteUrl, label: 'Sito' }] }),
		prepare: async (home) => {
			// Headless and without the sandbox (the tests run as root); the
			// product finds it as "Google Chrome".
			await mkdir(join(home, '.local/bin'), { recursive: true });
			await symlink(
				join(ROOT, 'tests/fixtures/review/chromium-headless'),
				join(home, '.local/bin/google-chrome')
			);
		}
	});
	await world.session.execute('choose English', () => localStorage.setItem('quilo.locale', 'en'));
	await world.session.navigate('quilo://localhost/app');
	await press('open the site review', `[data-module="${REVIEW_INSTANCE}"]`);
	await press('open the reports', '[data-section="feedback"]');
	await waitFor('the site is offered', () => present('[data-testid="site-link"]'), SLOW);
});

after(async () => {
	browser?.close();
	await world?.stop();
	site?.close();
});

test('a note picked on the site reaches the stand-in with its screenshots and shows on the site', async () => {
	await press('open the site', '[data-testid="open-site"]');
	await expect('the review is open', () => present('[data-testid="review-open"]'));
	browser = await ReviewBrowser.connect(profile());
	await waitFor('the overlay bar is built', () => browser.probe("!!r.querySelector('.bar')"), SLOW);
	assert.equal(await browser.probe('r.ownerDocument.location.href'), siteUrl);

	// Report (its key), then a click on the greeting: the capture is the app's.
	const box = await browser.box('#hello');
	await browser.key('F', 'KeyF', 70, KEYS.alt | KEYS.shift);
	await waitFor(
		'picking',
		() => browser.probe("r.querySelector('.bar').classList.contains('picking')"),
		SLOW
	);
	await browser.click(await browser.centre('#hello'));
	await waitFor('the note form', formOpen, SLOW);
	assert.equal(await browser.probe("r.querySelector('.what').textContent"), '#hello');
	await browser.type(NOTE);
	await browser.key('Enter', 'Enter', 13, KEYS.ctrl, '\r');
	await waitFor('the form closes', async () => (await formOpen()) === false, SLOW);
	assert.equal(await browser.probe("r.querySelector('.toast').textContent"), 'Note sent to Quilo');

	// The stand-in has the report with the page's facts and both pictures.
	const report = await waitFor(
		'the report and its pictures are stored',
		() => {
			const found = reports().find((r) => r.data.note === NOTE);
			return found?.data.attachments.length === 2 ? found : null;
		},
		SLOW
	);
	assert.equal(report.data.url, siteUrl);
	assert.equal(report.data.title, 'Site');
	assert.equal(report.data.element.selector, '#hello');
	assert.equal(report.data.element.text, 'Hello review');
	assert.equal(report.data.status, 'open');
	assert.deepEqual([...report.data.attachments].sort(), ['element', 'window']);
	const window = readPng(attachment(report.id, 'window').bytes);
	assert.deepEqual([window.width, window.height], [box.innerWidth, box.innerHeight]);
	// The element's picture: its box and 24 pixels around it, within the window.
	const element = readPng(attachment(report.id, 'element').bytes);
	const left = Math.max(0, box.x - 24);
	const top = Math.max(0, box.y - 24);
	assert.deepEqual(
		[element.width, element.height],
		[
			Math.round(Math.min(box.innerWidth, box.x + box.width + 24) - left),
			Math.round(Math.min(box.innerHeight, box.y + box.height + 24) - top)
		]
	);

	// The list shows it, with its stored id.
	const card = `[data-testid="report"][data-id="${report.id}"]`;
	await waitFor(
		'the list shows the report',
		() =>
			world.session.execute(
				'read the report',
				(s) => document.querySelector(s)?.textContent ?? null,
				card
			),
		SLOW
	).then((text) => assert.match(text, /The greeting is "too" <b>small<\/b>/));

	// "Show on the site" opens the note's card in the overlay.
	await press('show it on the site', `${card} [data-testid="show-on-site"]`);
	const shown = await expect("the note's card is open", () =>
		browser.probe("r.querySelector('.card.open')?.textContent ?? null")
	);
	assert.ok(shown.includes(NOTE), shown);
});

test("closing the browser's window ends the review and the browser", async () => {
	assert.ok(browser, 'needs the review of the first test');
	const port = browser.port;
	await browser.send('Target.closeTarget', { targetId: browser.target });
	await waitFor(
		'the review has ended',
		async () => !(await present('[data-testid="review-open"]')),
		SLOW
	);
	assert.ok(await present('[data-testid="open-site"]'), 'the site can be opened again');
	await waitFor(
		'the browser is gone',
		() =>
			fetch(`http://127.0.0.1:${port}/json/version`).then(
				() => false,
				() => true
			),
		SLOW
	);
});
