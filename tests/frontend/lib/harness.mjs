// Browser tests of the front end: the static build served over HTTP, the
// stand-in servers, Debian's Chromium through playwright-core, and the
// in-page fake shell standing in for the native core.
//
// Every suite runs its own world, so suites run side by side:
//
//   import { control, openPage, sessionFiles, startWorld } from './lib/harness.mjs';
//   let world;
//   before(async () => (world = await startWorld()));
//   after(() => world?.stop());
//   beforeEach(() => control('reset'));
//   test('…', async () => {
//     const page = await openPage(world, { files: await sessionFiles('anna@rossi.test') });
//     await page.goto(`${world.origin}/app`);
//     …
//     await page.context().close();
//   });
//
// startWorld() starts the stand-in in this process on ports the system picks
// (plain HTTP and HTTPS with a throwaway certificate) and reports them as
// `world.api` and `world.account`; `API`, `control` and `sessionFiles` follow
// the world started last (one per test file: node runs each file in its own
// process). Pages of openPage() get the map from the build's configured
// origins to these in `__QUILO_FAKE_ORIGINS__`, which the fake shell carries
// and the build made for browser tests (QUILO_RUNTIME_ORIGINS=1) reads at
// start, so the app, its sign-in URLs and its sockets all reach this suite's
// stand-in. Seed and inspect it with `world.standIn.state` or the "/__test/"
// control routes. In CMake a suite needs no lock: add it to the list in
// tests/frontend/CMakeLists.txt.
import { execFileSync } from 'node:child_process';
import { existsSync, mkdtempSync, readFileSync, rmSync } from 'node:fs';
import { createServer } from 'node:http';
import { createRequire } from 'node:module';
import { tmpdir } from 'node:os';
import { extname, join, resolve } from 'node:path';
import { fileURLToPath } from 'node:url';

const here = fileURLToPath(new URL('.', import.meta.url));
/** The features Playwright turns off when it launches Chromium (see the launch flags below). */
const PLAYWRIGHT_DISABLED_FEATURES = [
	'AvoidUnnecessaryBeforeUnloadCheckSync',
	'DestroyProfileOnBrowserClose',
	'HttpsUpgrades',
	'HttpsFirstBalancedModeAutoEnable',
	'LensOverlay',
	'MediaRouter',
	'PaintHolding',
	'SuppressFullscreenFromUnfocusedView',
	'ThirdPartyStoragePartitioning',
	'AvoidCorsURLLoaderRestartOnRedirect',
	'OptimizationHints',
	'NetworkTimeServiceQuerying',
	'AimEnabled',
	'PreconnectToSearch'
];

export const ROOT = resolve(here, '../../..');
const require = createRequire(join(ROOT, 'frontend/package.json'));
const { chromium } = require('playwright-core');
const { start: startStandIn } = await import(join(ROOT, 'testing/stand-in/server.mjs'));

export const BUILD = process.env.QUILO_BROWSER_BUILD || join(ROOT, 'frontend/build-browser-test');
const INJECTED = process.env.QUILO_BROWSER_INJECTED || join(ROOT, 'frontend/build-injected');
/** The product API's origin of the world started last (see startWorld). */
export let API = '';

const configured = JSON.parse(readFileSync(join(ROOT, 'app-context/settings.test.json'), 'utf8'));

const TYPES = {
	'.html': 'text/html; charset=utf-8',
	'.js': 'text/javascript',
	'.css': 'text/css',
	'.svg': 'image/svg+xml',
	'.json': 'application/json',
	'.woff2': 'font/woff2'
};

/** Serves the build the way the shell does: "/x" from "x.html", unknown paths from "index.html". */
function serveBuild() {
	const server = createServer((req, res) => {
		const path = decodeURIComponent(new URL(req.url, 'http://x').pathname);
		const candidates =
			path === '/' ? ['index.html'] : [path.slice(1), `${path.slice(1)}.html`, 'index.html'];
		for (const candidate of candidates) {
			const file = resolve(BUILD, candidate);
			if (!file.startsWith(BUILD) || !existsSync(file) || !extname(file)) continue;
			res.writeHead(200, { 'Content-Type': TYPES[extname(file)] ?? 'application/octet-stream' });
			res.end(readFileSync(file));
			return;
		}
		res.writeHead(404);
		res.end();
	});
	return new Promise((ok) => server.listen(0, '127.0.0.1', () => ok(server)));
}

function throwawayCertificate(folder) {
	execFileSync(
		'openssl',
		[
			'req',
			'-x509',
			'-newkey',
			'ec',
			'-pkeyopt',
			'ec_paramgen_curve:prime256v1',
			'-nodes',
			'-days',
			'1',
			'-subj',
			'/CN=localhost',
			'-addext',
			'subjectAltName=DNS:localhost,IP:127.0.0.1',
			'-keyout',
			join(folder, 'key.pem'),
			'-out',
			join(folder, 'cert.pem')
		],
		{ stdio: 'ignore' }
	);
	return { cert: join(folder, 'cert.pem'), key: join(folder, 'key.pem') };
}

export async function startWorld() {
	const temp = mkdtempSync(join(tmpdir(), 'quilo-browser-'));
	const tls = throwawayCertificate(temp);
	const standIn = await startStandIn({ port: 0, httpsPort: 0, ...tls });
	const [apiPort, accountPort] = standIn.ports;
	const api = `http://127.0.0.1:${apiPort}`;
	API = api;
	const pages = await startPages(api, `https://127.0.0.1:${accountPort}`).catch(async (error) => {
		await standIn.close();
		rmSync(temp, { recursive: true, force: true });
		throw error;
	});
	return {
		...pages,
		standIn,
		async stop() {
			await pages.stop();
			await standIn.close();
			rmSync(temp, { recursive: true, force: true });
		}
	};
}

/**
 * The build served and Chromium launched for pages whose servers are the
 * stand-in at `api` and its account host at `account`, without a stand-in of
 * their own: the real-app suites put a page of the other person of a call
 * beside the app this way, on the stand-in their world runs.
 */
export async function startPages(api, account) {
	if (!existsSync(join(BUILD, 'index.html'))) throw new Error(`no front-end build in ${BUILD}`);
	const site = await serveBuild();
	const browser = await chromium.launch({
		executablePath: '/usr/bin/chromium',
		args: [
			'--headless',
			'--no-sandbox',
			'--disable-gpu',
			'--disable-quic',
			'--no-first-run',
			'--disable-background-networking',
			'--disable-component-update',
			'--disable-sync',
			// Calls: a fake camera and microphone, no permission prompts; host
			// candidates on the loopback address in plain form (a network
			// namespace may have nothing else), and audio that plays unprompted.
			// Ten frames a second: every page encodes and decodes each one, and
			// on a two-core machine the full rate starved the pages' own work.
			'--use-fake-device-for-media-stream=fps=10',
			'--use-fake-ui-for-media-stream',
			'--allow-loopback-in-peer-connection',
			// Features off. The browser honours only the last --disable-features,
			// so this one repeats Playwright's own list (its chromiumSwitches, for
			// the version in the lockfile), which it would otherwise replace: with
			// those features back on, a suite took about half as much processor
			// time again. Then ours: the address-bar popup is a web page too, and
			// every new context loaded it in a renderer of its own (about half the
			// processor time of opening a page here); no test has an address bar.
			`--disable-features=${[
				...PLAYWRIGHT_DISABLED_FEATURES,
				'WebRtcHideLocalIpsWithMdns',
				'PreloadTopChromeWebUI',
				'WebUIOmniboxPopup',
				'WebUIOmniboxAimPopup'
			].join(',')}`,
			'--autoplay-policy=no-user-gesture-required',
			// Only the throwaway certificate of the local account host is met here.
			'--ignore-certificate-errors'
		]
	});
	return {
		browser,
		origin: `http://127.0.0.1:${site.address().port}`,
		api,
		account,
		origins: {
			[new URL(configured.api_url).origin]: api,
			[new URL(configured.account_url).origin]: account,
			// The web-font service's stylesheets: the stand-in records what is asked.
			[`https://${configured.font_styles_host}`]: api
		},
		control: (path, body, method) => controlAt(api, path, body, method),
		sessionFiles: (email, options) => sessionFilesAt(api, email, options),
		async stop() {
			await browser.close();
			await new Promise((ok) => site.close(ok));
		}
	};
}

/** The native core's commands as the front end uses them, answered inside the page. */
function fakeCore(setup) {
	const fake = window.__QUILO_FAKE__;
	const files = new Map(Object.entries(setup.files ?? {}));
	const state = {
		secret: setup.secret ?? null,
		keychainUp: setup.keychainUp !== false,
		signInWindows: [],
		crashReport: setup.crashReport ?? null
	};
	window.__TEST__ = { files, state };
	const path = (a) => a.path;
	fake.handle(
		'plugin:fs|exists',
		(a) => files.has(path(a)) || [...files.keys()].some((k) => k.startsWith(`${path(a)}/`))
	);
	fake.handle('plugin:fs|mkdir', () => null);
	fake.handle('plugin:fs|read_text_file', (a) => {
		if (!files.has(path(a))) throw `read_text_file ${path(a)}: No such file or directory`;
		return files.get(path(a));
	});
	fake.handle('plugin:fs|write_text_file', (a) => {
		files.set(path(a), a.data);
		return null;
	});
	fake.handle('plugin:fs|rename', (a) => {
		files.set(a.newPath, files.get(a.oldPath));
		files.delete(a.oldPath);
		return null;
	});
	fake.handle('plugin:fs|remove', (a) => {
		files.delete(path(a));
		return null;
	});
	const keychain = (fn) => (args) => {
		if (!state.keychainUp) throw 'Secret Service unavailable';
		return fn(args);
	};
	fake.handle(
		'token_secret_get',
		keychain(() => state.secret)
	);
	fake.handle(
		'token_secret_set',
		keychain((a) => {
			state.secret = a.value;
			return null;
		})
	);
	fake.handle(
		'token_secret_delete',
		keychain(() => {
			state.secret = null;
			return null;
		})
	);
	fake.handle('sign_in_window', (a) => {
		state.signInWindows.push(a);
		return null;
	});
	fake.handle('sign_in_window_close', () => null);
	// The core forgets its crash report once it has been taken, for the rest of
	// the app's life: a page reload (which reinstalls this fake) must not get it again.
	fake.handle('take_crash_report', () => {
		if (sessionStorage.getItem('__quilo_fake_crash_taken')) return null;
		sessionStorage.setItem('__quilo_fake_crash_taken', '1');
		const report = state.crashReport;
		state.crashReport = null;
		return report;
	});
	fake.handle('plugin:deep-link|get_current', () => setup.launchUrls ?? null);
	fake.handle('plugin:updater|check', () => setup.update ?? null);
	fake.handle('plugin:app|version', () => '0.0.53');
	fake.handle('plugin:os|platform', () => 'linux');
	fake.handle('plugin:os|version', () => '12');
}

/**
 * The core's file and Claude commands as it answers them, recorded in
 * `window.__CORE__`: `save_download` writes under the core's safe name (the
 * same replacements and trimming, " (n)" before the extension on a clash) and
 * answers a path in Downloads; `claude_quote_draft` makes the core's checks of
 * text, token and catalogue address, then answers `setup.quoteDraft`
 * ({ result } or { error }, after `delay` ms; changeable as `__CORE__.quoteDraft`).
 * A suite may still register its own handlers after this one.
 */
function coreCommands(setup) {
	const fake = window.__QUILO_FAKE__;
	const core = { downloads: [], drafts: [], quoteDraft: setup.quoteDraft ?? null };
	window.__CORE__ = core;
	const blank = /[\s\u0000-\u001f\u007f-\u009f]/u;
	const safeName = (name) => {
		let s = [...name]
			.map((c) => (/["*/:<>?\\|\u0000-\u001f\u007f-\u009f]/u.test(c) ? '_' : c))
			.join('');
		for (let before = -1; before !== s.length;) {
			before = s.length;
			s = s.trim().replace(/^\.+/, '');
		}
		s = [...s]
			.slice(0, 200)
			.join('')
			.replace(/[. ]+$/, '');
		return s || 'file';
	};
	const taken = new Set();
	fake.handle('save_download', (_args, request) => {
		if (!request.bytes) throw "expected the file's bytes";
		const name = safeName(decodeURIComponent(request.headers.get('x-file-name') ?? ''));
		let target = name;
		for (let n = 1; taken.has(target); n++) {
			const dot = name.lastIndexOf('.');
			target = dot > 0 ? `${name.slice(0, dot)} (${n})${name.slice(dot)}` : `${name} (${n})`;
		}
		taken.add(target);
		const head = String.fromCharCode(...request.bytes.slice(0, 5));
		core.downloads.push({ name: target, size: request.bytes.byteLength, head });
		return `/home/test/Downloads/${target}`;
	});
	fake.handle('claude_quote_draft', async (args) => {
		for (const key of ['text', 'url', 'token'])
			if (typeof args[key] !== 'string')
				throw `invalid args \`${key}\` for command \`claude_quote_draft\``;
		core.drafts.push(args);
		if (!args.text.trim()) throw 'Serve il testo della richiesta.';
		if (!args.token || blank.test(args.token)) throw "Accesso scaduto: esci e rientra nell'app.";
		const url = args.url;
		const head = url.endsWith('/mcp') ? url.slice(0, -4) : null;
		const at = head === null ? -1 : head.lastIndexOf('/app/catalog/');
		const admitted =
			at >= 0 &&
			/^[0-9]+$/.test(head.slice(at + '/app/catalog/'.length)) &&
			/^(http:\/\/localhost:|http:\/\/127\.0\.0\.1:|https:\/\/)/.test(url) &&
			!blank.test(url);
		if (!admitted) throw `invalid address: ${JSON.stringify(url)}`;
		const script = core.quoteDraft;
		if (!script) throw 'Claude Code non è installato su questo computer';
		if (script.delay) await new Promise((r) => setTimeout(r, script.delay));
		if (script.error) throw script.error;
		return script.result;
	});
}

/**
 * A page with the fake shell. `setup`: { files, secret, keychainUp, launchUrls, update, crashReport, quoteDraft, locale, languages, timezoneId }.
 * Stored tokens are given in file form under `token` of "stores/account.json".
 */
export async function openPage(world, setup = {}) {
	const context = await world.browser.newContext({
		locale: setup.languages?.[0] ?? 'it-IT',
		...(setup.timezoneId ? { timezoneId: setup.timezoneId } : {})
	});
	const page = await context.newPage();
	page.on('pageerror', (error) => console.log(`page error: ${error.message}`));
	if (setup.locale)
		await page.addInitScript((code) => localStorage.setItem('quilo.locale', code), setup.locale);
	await page.addInitScript((origins) => {
		window.__QUILO_FAKE_ORIGINS__ = origins;
	}, world.origins);
	await page.addInitScript({ path: join(INJECTED, 'fake-shell.js') });
	await page.addInitScript(fakeCore, setup);
	await page.addInitScript(coreCommands, setup);
	return page;
}

/** Tokens straight from the stand-in's account host at `api`, in the store file's form. */
async function sessionFilesAt(api, email, { expired = false } = {}) {
	const answer = await (
		await fetch(`${api}/__test/session`, { method: 'POST', body: JSON.stringify({ email }) })
	).json();
	const token = {
		accessToken: answer.access_token,
		refreshToken: answer.refresh_token,
		expiresAt: expired ? 0 : Date.now() + answer.expires_in * 1000
	};
	return { 'stores/account.json': JSON.stringify({ token }) };
}

const controlAt = (api, path, body, method = 'POST') =>
	fetch(`${api}/__test/${path}`, {
		method,
		body: body === undefined ? undefined : JSON.stringify(body)
	});

/** Of the world started last; `world.sessionFiles` is the same for one world. */
export const sessionFiles = (email, options) => sessionFilesAt(API, email, options);

/** A control route of the world started last; `world.control` is the same for one world. */
export const control = (path, body, method) => controlAt(API, path, body, method);

/**
 * Picks a day ("2027-08-10") in the app's date picker whose test id is
 * `testid`, turning its months forward until the day shows.
 */
export async function pickDay(scope, testid, day) {
	await scope.getByTestId(`${testid}-calendar`).click();
	const page = 'page' in scope ? scope.page() : scope;
	// The calendar is fetched when a date field first opens.
	const next = page.locator('[data-bits-next-button], [data-calendar-next-button]').first();
	await next.waitFor({ timeout: 15000 });
	const cell = page.locator(`[data-bits-day][data-value="${day}"]:not([data-outside-month])`);
	for (let months = 0; (await cell.count()) === 0; months++) {
		if (months > 36) throw new Error(`the date picker never showed ${day}`);
		await next.click();
	}
	await cell.click();
}

/**
 * Clicks an element of a virtual list once it holds still where it was
 * scrolled to. Playwright checks that an element is still before it scrolls
 * it into view, not after; the list then measures the rows it has just drawn
 * and may move them, and a row that moves between the press and the release
 * loses the click (seen: a button 16 px higher by the release, the click on
 * the list around it).
 */
export async function clickSettled(locator, options = {}) {
	await locator.scrollIntoViewIfNeeded(options);
	const settled = await locator.evaluate(async (element) => {
		const until = performance.now() + 10_000;
		let last = '';
		for (let still = 0; still < 3;) {
			if (performance.now() > until) return false;
			await new Promise((done) => requestAnimationFrame(() => setTimeout(done, 20)));
			const box = element.getBoundingClientRect();
			const place = `${box.x},${box.y},${box.width},${box.height}`;
			still = place === last ? still + 1 : 0;
			last = place;
		}
		return true;
	});
	if (!settled) throw new Error('the element to click never held still for three frames');
	await locator.click(options);
}

/**
 * Presses a button from the keyboard (focused, then Enter), as a user who
 * tabs to it does. For the company cards: the overview's cards sit below
 * panels that fill in after they are drawn, and on a loaded two-core run a
 * pointer click was lost even once the card held still; a key press does not
 * depend on where the card is.
 */
export async function pressButton(locator, options = {}) {
	await locator.press('Enter', options);
}

/**
 * Opens the team's overview ("/admin") and presses a company's card once the
 * waiting list above the cards has answered: its rows push the cards down
 * when they come, and a click made before that meets whatever moved under the
 * pointer.
 */
export async function openAdminCompany(page, origin, id = '42') {
	const waiting = page
		.waitForResponse(
			(r) => r.request().method() === 'GET' && new URL(r.url()).pathname.endsWith('/admin/waiting'),
			{ timeout: 30_000 }
		)
		.then(
			() => true,
			() => false
		);
	await page.goto(`${origin}/admin`);
	if (!(await waiting)) throw new Error('the overview never had its waiting list answered');
	await pressButton(page.locator(`[data-company-card="${id}"]`), { timeout: 30_000 });
}
