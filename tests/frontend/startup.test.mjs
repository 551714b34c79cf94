// The start page in Chromium against the stand-in servers: where each kind of
// session lands, the offline notice, and the language switch.
import assert from 'node:assert/strict';
import { after, before, beforeEach, describe, test } from 'node:test';
import { control, openPage, sessionFiles, startWorld } from './lib/harness.mjs';

let world;
before(async () => {
	world = await startWorld();
});
after(() => world?.stop());
beforeEach(() => control('reset'));

const landsOn = async (page, path) => {
	await page.waitForURL((url) => url.pathname === path, { timeout: 15_000 });
};

/** The start page with an expired token whose refresh cannot reach the account host. */
async function offlineInEnglish() {
	const files = await sessionFiles('anna@rossi.test', { expired: true });
	await control('fail', { path: '/authentication/oauth/token', network: true });
	const page = await openPage(world, { files, locale: 'en' });
	// The page's own refresh requests. The stand-in's record can hold one more:
	// the browser sends a request again by itself when the connection it reused
	// is cut, which a busy machine makes likelier.
	const refreshes = [];
	page.on('request', (request) => {
		if (new URL(request.url()).pathname === '/authentication/oauth/token') refreshes.push(request);
	});
	await page.goto(`${world.origin}/`);
	const notice = page.getByTestId('offline');
	await notice.waitFor({ timeout: 15_000 });
	return { page, notice, refreshes };
}

describe('start page routing', () => {
	const cases = [
		[
			'a customer goes to /app',
			async () => ({ files: await sessionFiles('anna@rossi.test') }),
			'/app'
		],
		[
			'a staff member goes to /admin',
			async () => ({ files: await sessionFiles('team@quilo.test') }),
			'/admin'
		],
		['no session goes to /login', async () => ({}), '/login']
	];
	for (const [name, setup, path] of cases) {
		test(name, async () => {
			const page = await openPage(world, await setup());
			await page.goto(`${world.origin}/`);
			await landsOn(page, path);
			await page.context().close();
		});
	}

	test('a staff member whose "me" request fails lands on /app', async () => {
		const files = await sessionFiles('team@quilo.test');
		await control('fail', { method: 'GET', path: '/app/me', status: 500 });
		const page = await openPage(world, { files });
		await page.goto(`${world.origin}/`);
		await landsOn(page, '/app');
		await page.context().close();
	});

	test('a refresh that cannot reach the account host shows the offline notice and waits', async () => {
		const { page, notice, refreshes } = await offlineInEnglish();
		assert.match(
			await notice.innerText(),
			/We can't connect\. Check your connection and try again\. You're still signed in\./
		);
		assert.equal(new URL(page.url()).pathname, '/');
		// Nothing retries by itself. The routing asks once. The calls' ring,
		// started once the frame is drawn, asks for a token too: it shares the
		// routing's refresh when it asks while that is still out, and on a busy
		// machine it asks after that failed, once, then again only a minute
		// later. So one or two requests, and no more while the notice waits.
		assert.ok(refreshes.length >= 1 && refreshes.length <= 2, `${refreshes.length} refreshes`);
		await page.waitForTimeout(3000);
		assert.ok(refreshes.length <= 2, `${refreshes.length} refreshes while the notice waits`);
		assert.equal(await notice.isVisible(), true);
		// "Try again" runs the routing again; the account host is back.
		await control('fail', undefined, 'DELETE');
		await page.getByTestId('retry').click();
		await landsOn(page, '/app');
		await page.context().close();
	});

	test('an expired session goes straight to /login', async () => {
		const files = await sessionFiles('anna@rossi.test', { expired: true });
		await control('fail', {
			path: '/authentication/oauth/token',
			status: 400,
			body: { error: 'invalid_grant' }
		});
		const page = await openPage(world, { files });
		await page.goto(`${world.origin}/`);
		await landsOn(page, '/login');
		await page.context().close();
	});

	test('"Sign in again" opens /login and leaves the stored tokens', async () => {
		const files = await sessionFiles('anna@rossi.test', { expired: true });
		await control('fail', { path: '/authentication/oauth/token', status: 503 });
		const page = await openPage(world, { files, locale: 'it' });
		await page.goto(`${world.origin}/`);
		await page.getByTestId('offline').waitFor({ timeout: 15_000 });
		assert.match(
			await page.getByTestId('offline').innerText(),
			/Il servizio di accesso non risponde/
		);
		await page.getByTestId('sign-in-again').click();
		await landsOn(page, '/login');
		const stored = await page.evaluate(() => window.__TEST__.files.get('stores/account.json'));
		assert.ok(JSON.parse(stored).token, 'the token is still stored');
		await page.context().close();
	});
});

describe('update gate', () => {
	test('an offer stops the routing; a failed install shows its message; "Not now" goes on', async () => {
		const update = { version: '0.0.54', currentVersion: '0.0.53', body: 'Novità\nseconda riga' };
		const page = await openPage(world, { update, locale: 'en' });
		await page.addInitScript(() => {
			window.__QUILO_FAKE__.handle('plugin:updater|download_and_install', (args) => {
				window.__QUILO_FAKE__.send(args.onEvent, {
					event: 'Started',
					data: { contentLength: null }
				});
				throw "the update's signature is not valid: bad key id";
			});
		});
		await page.goto(`${world.origin}/`);
		const prompt = page.getByTestId('update-prompt');
		await prompt.waitFor({ timeout: 15_000 });
		assert.match(await prompt.innerText(), /Version 0\.0\.54 is ready\.\s+Novità\nseconda riga/);
		await page.getByText('Update and restart').click();
		const alert = prompt.getByRole('alert');
		await alert.waitFor();
		assert.equal(
			await alert.innerText(),
			"The update failed: the update's signature is not valid: bad key id"
		);
		assert.equal(new URL(page.url()).pathname, '/');
		await page.getByText('Not now').click();
		await landsOn(page, '/login');
		await page.context().close();
	});
});

describe('error page', () => {
	test('an unknown path shows "Page not found" without details and is not reported', async () => {
		const page = await openPage(world, { locale: 'en' });
		await page.goto(`${world.origin}/nosuchscreen`);
		const title = page.getByTestId('error-title');
		await title.waitFor({ timeout: 15_000 });
		assert.equal(await title.innerText(), 'Page not found');
		assert.equal(await page.getByTestId('error-detail-toggle').count(), 0);
		await page.getByRole('button', { name: 'Back to the start' }).click();
		await landsOn(page, '/login');
		assert.deepEqual(await (await control('errors', undefined, 'GET')).json(), []);
		await page.context().close();
	});
});

describe('error reporter', () => {
	test('sends the native crash report once and unhandled failures with the bearer token', async () => {
		const files = await sessionFiles('anna@rossi.test');
		const page = await openPage(world, {
			files,
			crashReport: 'panicked: vector index\n#0 main\n#1 start'
		});
		await page.goto(`${world.origin}/app?company=42`);
		const received = async (count) => {
			for (let i = 0; i < 100; i++) {
				const list = await (await control('errors', undefined, 'GET')).json();
				if (list.length >= count) return list;
				await page.waitForTimeout(100);
			}
			throw new Error(`fewer than ${count} reports arrived`);
		};
		const [crash] = await received(1);
		assert.deepEqual(crash.report, {
			source: 'native',
			message: 'panicked: vector index',
			stack: '#0 main\n#1 start',
			version: '0.0.53',
			os: 'linux 12',
			route: '/app',
			company: '42'
		});
		await page.evaluate(() => {
			setTimeout(() => {
				throw new RangeError('the list ran out');
			});
			void Promise.reject(new Error('AbortError: the user left'));
		});
		const reports = await received(2);
		assert.equal(reports.length, 2, 'the AbortError is never reported');
		assert.equal(reports[1].report.message, 'RangeError: the list ran out');
		assert.match(reports[1].authorization, /^Bearer at_/);
		// Another page load does not get the crash report again.
		await page.reload();
		await page.waitForTimeout(500);
		assert.equal((await received(2)).length, 2);
		await page.context().close();
	});
});

describe('language', () => {
	test('the offline notice switched to Italian shows Italian only', async () => {
		const { page, notice } = await offlineInEnglish();
		await page.getByTestId('language-menu').click();
		await page.getByTestId('language-it').click();
		await page.getByText('Non riusciamo a collegarci.', { exact: true }).waitFor();
		assert.equal(
			await page.getByTestId('offline-message').innerText(),
			'Non riusciamo a collegarci. Controlla la connessione e riprova. Il tuo accesso è ancora valido.'
		);
		const shown = await notice.innerText();
		for (const english of ["We can't", 'Check your connection', 'still signed in', 'Try again'])
			assert.ok(!shown.includes(english), `still shows ${JSON.stringify(english)}`);
		await page.context().close();
	});

	test('every route has a title from the dictionary, in the current language', async () => {
		const files = await sessionFiles('anna@rossi.test');
		const page = await openPage(world, { files, locale: 'it' });
		const titled = async (path, title) => {
			await page.goto(`${world.origin}${path}`);
			await page.waitForFunction((want) => document.title === want, title, { timeout: 15_000 });
		};
		await titled('/login', 'Accedi · Quilo');
		await titled('/app', 'La tua app · Quilo');
		await titled('/admin', 'Console del team · Quilo');
		await titled('/no-such-page', 'Pagina non trovata · Quilo');
		// After a client-side navigation the router announces the new title.
		await page.goto(`${world.origin}/`);
		await page.waitForURL((url) => url.pathname === '/app', { timeout: 15_000 });
		await page.waitForFunction(
			() => document.querySelector('#svelte-announcer')?.textContent === 'La tua app · Quilo',
			undefined,
			{ timeout: 15_000 }
		);
		await titled('/login', 'Accedi · Quilo');
		await page.getByTestId('language-menu').click();
		await page.getByTestId('language-en').click();
		await page.waitForFunction(() => document.title === 'Sign in · Quilo', undefined, {
			timeout: 15_000
		});
		await page.context().close();
	});

	test('the switch changes every visible text at once and survives a reload', async () => {
		const page = await openPage(world, { languages: ['it-IT'] });
		await page.goto(`${world.origin}/login`);
		await page.getByTestId('login-title').waitFor();
		const italian = await page.locator('body').innerText();
		assert.match(italian, /Accedi alla tua app\./);
		await page.getByTestId('language-menu').click();
		await page.getByTestId('language-en').click();
		await page.getByText('Sign in to your app.').waitFor();
		const english = await page.locator('body').innerText();
		for (const text of [
			'Accedi alla tua app.',
			"Usa l'email della tua azienda",
			'Accedi\n',
			'Italiano'
		]) {
			assert.ok(!english.includes(text), `still shows ${JSON.stringify(text)}`);
		}
		for (const text of ['Sign in to your app.', "we'll send you a code", 'Sign in', 'English']) {
			assert.ok(english.includes(text), `does not show ${JSON.stringify(text)}`);
		}
		assert.equal(await page.evaluate(() => document.documentElement.lang), 'en');
		await page.reload();
		await page.getByText('Sign in to your app.').waitFor();
		await page.context().close();
	});

	test('German then Swiss Italian gives Italian; German then French gives English', async () => {
		for (const [languages, title] of [
			[['de-DE', 'it-CH'], 'Accedi alla tua app.'],
			[['de-DE', 'fr-FR'], 'Sign in to your app.']
		]) {
			const context = await world.browser.newContext({ locale: languages[0] });
			await context.addInitScript(
				(list) => Object.defineProperty(navigator, 'languages', { get: () => list }),
				languages
			);
			const page = await context.newPage();
			await page.goto(`${world.origin}/login`);
			await page.getByText(title).waitFor();
			await context.close();
		}
	});
});
