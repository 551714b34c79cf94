// Site review screens in Chromium through "/app" against the stand-in, with the
// native review answered by the fake shell (lib/fake-review.mjs): opening and
// closing a review, a note from the overlay stored with its two pictures,
// "Show on the site", a general report, replies with pictures and the
// customer's and the team's status changes.
import assert from 'node:assert/strict';
import { join } from 'node:path';
import { after, before, beforeEach, describe, test } from 'node:test';
import { ROOT, clickSettled, openAdminCompany, openPage, startWorld } from './lib/harness.mjs';
import { fakeReview, reviewBinding, reviewClose } from './lib/fake-review.mjs';

const { seedReviewModule, addReport, useReviewManifest, REVIEW_INSTANCE, REVIEW_SITE } =
	await import(join(ROOT, 'testing/stand-in/routes/review.mjs'));

let world;
before(async () => {
	world = await startWorld();
});
after(() => world?.stop());
beforeEach(() => {
	world.standIn.state.reset();
	seedReviewModule(world.standIn.state);
});

// A page reopened on a small machine busy with other suites can take longer
// than 15 s to draw and save; a wait that gives up names what it waited for.
const TIMEOUT = 30_000;
const state = () => world.standIn.state;
const FEEDBACK = `42/${REVIEW_INSTANCE}/feedback`;
const reports = () => state().blocks.items.get(FEEDBACK) ?? [];
// A 1×1 PNG.
const PNG = Buffer.from(
	'iVBORw0KGgoAAAANSUhEUgAAAAEAAAABCAYAAAAfFcSJAAAADUlEQVR42mP8z8DwHwAFBQIAX8jx0gAAAABJRU5ErkJggg==',
	'base64'
);

async function until(what, check) {
	const end = Date.now() + TIMEOUT;
	for (;;) {
		const value = await check();
		if (value) return value;
		if (Date.now() > end) throw new Error(`timed out waiting for ${what}`);
		await new Promise((r) => setTimeout(r, 50));
	}
}

async function openReports({ email = 'anna@rossi.test' } = {}) {
	const page = await openPage(world, { files: await world.sessionFiles(email), locale: 'en' });
	await page.addInitScript(fakeReview, {});
	await page.goto(`${world.origin}/app`);
	await page.locator(`[data-module="${REVIEW_INSTANCE}"]`).click({ timeout: TIMEOUT });
	await page.getByTestId('module-screen').waitFor({ timeout: TIMEOUT });
	await page.locator('[data-section="feedback"]').click({ timeout: TIMEOUT });
	await page.getByTestId('reports-block').waitFor({ timeout: TIMEOUT });
	return page;
}

/** The team's console on the seeded review module's reports; `extra` is one more init script. */
async function openTeamReports(extra) {
	await useReviewManifest(world.api);
	const page = await openPage(world, {
		files: await world.sessionFiles('team@quilo.test'),
		locale: 'en'
	});
	await page.addInitScript(fakeReview, {});
	if (extra) await page.addInitScript(extra);
	await openAdminCompany(page, world.origin);
	await page.getByTestId('company-header').waitFor({ timeout: TIMEOUT });
	if (await page.getByTestId('back-to-company').isVisible())
		await page.getByTestId('back-to-company').click();
	// The company has two site reviews: ours is the seeded one.
	await page
		.getByRole('button', { name: 'Revisione del sito', exact: true })
		.click({ timeout: TIMEOUT });
	await page.locator('[data-section-item="feedback"]').click({ timeout: TIMEOUT });
	await page.getByTestId('reports-block').waitFor({ timeout: TIMEOUT });
	return page;
}

const review = (page) => page.evaluate(() => window.__REVIEW__);
const toast = (page, text) => page.locator('[data-sonner-toast]').filter({ hasText: text }).first();

describe('the review session', () => {
	test('open the site, save a note from the overlay with its pictures, show it, close the browser', async () => {
		const page = await openReports();
		await page.getByTestId('site-link').first().waitFor({ timeout: TIMEOUT });
		await page.getByTestId('open-site').click();
		await page.getByTestId('review-open').waitFor({ timeout: TIMEOUT });
		const started = await review(page);
		assert.equal(started.starts.length, 1);
		assert.equal(started.starts[0].site, '42');
		assert.equal(started.starts[0].url, REVIEW_SITE);
		assert.match(started.starts[0].overlay, /^window\.__QUILO_REVIEW__ = \{"lang":"en",/);

		await reviewBinding(page, { kind: 'ready', url: REVIEW_SITE, title: 'Home' }, 3);
		await reviewBinding(
			page,
			{
				kind: 'capture',
				id: 1,
				rect: { x: 40, y: 40, width: 100, height: 30 },
				viewport: { width: 1200, height: 800 },
				scroll: { x: 0, y: 0 }
			},
			3
		);
		await until('the capture answer', async () =>
			(await review(page)).evals.some(
				(e) => e.expression === '__quilo.answer(1, true, "capture-1")'
			)
		);
		await reviewBinding(
			page,
			{
				kind: 'save',
				id: 2,
				url: `${REVIEW_SITE}chi-siamo`,
				title: 'Chi siamo',
				window: { width: 1200, height: 800 },
				element: {
					tag: 'h1',
					selector: 'h1',
					text: 'Chi siamo',
					rect: { x: 40, y: 40, width: 100, height: 30 }
				},
				note: 'The heading is cut',
				type: 'design',
				severity: 'high',
				capture: 'capture-1'
			},
			3
		);
		const stored = await until('the stored report with two pictures', () => {
			const item = reports()[0];
			return item?.data.attachments?.length === 2 ? item : null;
		});
		assert.equal(stored.data.note, 'The heading is cut');
		assert.deepEqual([...stored.data.attachments].sort(), ['element', 'window']);
		const png = state().blocks.attachments.get(`${FEEDBACK}/${stored.id}/window`);
		assert.equal(png.type, 'image/png');
		assert.ok(png.bytes.subarray(1, 4).equals(Buffer.from('PNG')));

		const card = page.locator(`[data-testid="report"][data-id="${stored.id}"]`);
		await card.waitFor({ timeout: TIMEOUT });
		await card.getByTestId('report-thumb').waitFor({ timeout: TIMEOUT });
		// Another page: the app navigates, waits for the overlay there, then focuses the note.
		await card.getByTestId('show-on-site').click();
		await until('the navigation', async () => (await review(page)).navigations.length === 1);
		await reviewBinding(page, { kind: 'ready', url: `${REVIEW_SITE}chi-siamo`, title: '' }, 4);
		await until('the focus', async () =>
			(await review(page)).evals.some(
				(e) => e.expression === `__quilo.focus(${JSON.stringify(stored.id)})` && e.context === 4
			)
		);

		await reviewClose(page);
		await page.getByTestId('open-site').waitFor({ timeout: TIMEOUT });
		assert.equal((await review(page)).stops, 1);
		assert.equal(await card.getByTestId('show-on-site').count(), 0);
		await page.context().close();
	});

	test('an address that is not http or https cannot be opened; a refused start shows its text', async () => {
		seedReviewModule(state(), { links: [] });
		const page = await openReports();
		const address = page.getByTestId('site-address');
		for (const bad of ['', 'javascript:alert(1)', 'file:///etc/passwd', 'rossi.test']) {
			await address.fill(bad);
			assert.equal(await page.getByTestId('open-site').isDisabled(), true, bad);
		}
		await page.evaluate(() =>
			window.__QUILO_FAKE__.handle('iterate_start', () => {
				throw 'No supported browser on this computer.';
			})
		);
		await address.fill('http://localhost:4321/');
		await page.getByTestId('open-site').click();
		await toast(page, 'No supported browser on this computer.').waitFor({ timeout: TIMEOUT });
		await page.context().close();
	});
});

describe('reports', () => {
	test('write a report; a failed create gives the text back', async () => {
		const page = await openReports();
		await page.getByTestId('report-note').fill('Change the phone number');
		await page.getByTestId('report-page').fill('https://www.rossi-arredamenti.test/contatti');
		await page.getByTestId('report-send').click();
		await until('the report', () => reports().length === 1);
		assert.deepEqual(
			{ ...reports()[0].data, author: undefined },
			{
				note: 'Change the phone number',
				type: 'other',
				severity: 'medium',
				url: 'https://www.rossi-arredamenti.test/contatti',
				status: 'open',
				resolution: null,
				replies: [],
				attachments: [],
				author: undefined
			}
		);
		await page.locator('[data-testid="report"]').first().waitFor({ timeout: TIMEOUT });

		await world.control('fail', {
			method: 'POST',
			path: `/app/blocks/${FEEDBACK}/items`,
			status: 500,
			body: { error: { message: 'Server busy' } }
		});
		await page.getByTestId('report-note').fill('Second');
		await page.getByTestId('report-send').click();
		await toast(page, 'Server busy').waitFor({ timeout: TIMEOUT });
		assert.equal(await page.getByTestId('report-note').inputValue(), 'Second');
		await page.context().close();
	});

	test('a thousand reports: the newest first, only those near the view drawn, each reached by scrolling', async () => {
		const start = 1_780_000_000;
		for (let i = 0; i < 1000; i++)
			addReport(state(), {
				id: `many-${i}`,
				createdAt: start + i,
				data: { note: `Report number ${i}`, url: `https://www.rossi-arredamenti.test/p${i % 40}` }
			});
		addReport(state(), {
			id: 'closed-1',
			createdAt: start,
			data: { note: 'Done', status: 'closed' }
		});
		const page = await openReports();
		const card = (id) => page.locator(`[data-testid="report"][data-id="${id}"]`);
		await card('many-999').waitFor({ timeout: TIMEOUT });
		assert.match(await card('many-999').textContent(), /Report number 999/);
		assert.match(
			await page.locator('[data-filter="open"]').textContent(),
			/\b1000\b/,
			'the count is of every open report'
		);
		const drawn = await page.getByTestId('report').count();
		assert.ok(drawn > 0 && drawn < 100, `${drawn} cards in the document`);
		// The cards of a few screens below the view follow the first drawing, so
		// that a quick scroll meets no blanks.
		await card('many-990').waitFor({ state: 'attached', timeout: TIMEOUT });
		assert.ok((await page.getByTestId('report').count()) < 100);

		// Scrolled to the end a frame at a time: the oldest report comes into view.
		const reached = await page.evaluate(async (timeoutMs) => {
			const frame = () => new Promise((r) => requestAnimationFrame(r));
			let scroller = document.querySelector('[data-testid="report"]').parentElement;
			while (scroller && !/(auto|scroll)/.test(getComputedStyle(scroller).overflowY))
				scroller = scroller.parentElement;
			const end = performance.now() + timeoutMs;
			while (!document.querySelector('[data-testid="report"][data-id="many-0"]')) {
				if (performance.now() > end) return null;
				scroller.scrollTop = scroller.scrollHeight;
				await frame();
			}
			return document.querySelectorAll('[data-testid="report"]').length;
		}, TIMEOUT);
		assert.ok(reached, 'the oldest report was not reached by scrolling');
		assert.ok(reached < 100, `${reached} cards in the document at the end`);
		assert.match(await card('many-0').textContent(), /Report number 0/);
		// Its reply box works down there as at the top.
		await card('many-0').getByTestId('reply-draft').fill('Seen');
		await card('many-0').locator('[data-action="reply"]').click();
		await until('the reply on the oldest report', () =>
			reports()
				.find((r) => r.id === 'many-0')
				?.data.replies.some((r) => r.text === 'Seen')
		);

		// Another filter lists its own reports from the top.
		await page.locator('[data-filter="closed"]').click();
		await card('closed-1').waitFor({ timeout: TIMEOUT });
		assert.equal(await page.getByTestId('report').count(), 1);
		await page.context().close();
	});

	test('the team resolves with two pictures; the customer reopens only with words, then verifies', async () => {
		const report = addReport(state(), { data: { note: 'Logo blurred' } });
		// The team answers through the product API as the team's screen does: the action, then the pictures.
		const token = (
			await (
				await fetch(`${world.api}/__test/session`, {
					method: 'POST',
					body: JSON.stringify({ email: 'team@quilo.test' })
				})
			).json()
		).access_token;
		const item = `${world.api}/app/blocks/${FEEDBACK}/items/${report.id}`;
		const auth = { Authorization: `Bearer ${token}` };
		const answer = await fetch(item, {
			method: 'PATCH',
			headers: { ...auth, 'Content-Type': 'application/json' },
			body: JSON.stringify({ data: { action: 'resolve', text: 'Fixed the logo' } })
		});
		assert.equal(answer.status, 200);
		const index = (await answer.json()).item.data.replies.length - 1;
		for (const name of [`r${index}-0`, `r${index}-1`, 'after']) {
			const put = await fetch(`${item}/attachments/${name}`, {
				method: 'PUT',
				headers: { ...auth, 'Content-Type': 'image/png' },
				body: PNG
			});
			assert.equal(put.status, 204);
		}
		assert.deepEqual([...reports()[0].data.attachments].sort(), ['after', 'r0-0', 'r0-1']);
		assert.deepEqual(reports()[0].data.replies[0].images, ['r0-0', 'r0-1']);
		assert.equal(reports()[0].data.status, 'resolved');

		let page = await openReports();
		await page.locator('[data-filter="answered"]').click();
		const card = page.locator(`[data-testid="report"][data-id="${report.id}"]`);
		await card.getByTestId('report-after').waitFor({ timeout: TIMEOUT });
		await until(
			'two reply pictures',
			async () => (await card.getByTestId('reply-image').count()) === 2
		);
		const reopen = card.locator('[data-action="reopen"]');
		assert.equal(await reopen.isDisabled(), true);
		await card.getByTestId('reply-draft').fill('Still blurred on mobile');
		await reopen.click();
		await until('reopened', () => reports()[0].data.status === 'open');
		assert.equal(reports()[0].data.replies.at(-1).by, 'client');
		assert.equal(reports()[0].data.replies.at(-1).text, 'Still blurred on mobile');

		// A fifth picture and a GIF are refused.
		await page.locator('[data-filter="open"]').click();
		const open = page.locator(`[data-testid="report"][data-id="${report.id}"]`);
		await open
			.getByTestId('reply-image-input')
			.setInputFiles([{ name: 'x.gif', mimeType: 'image/gif', buffer: PNG }]);
		await toast(page, 'Use a PNG or JPEG image up to 8 MB.').waitFor({ timeout: TIMEOUT });
		await open.getByTestId('reply-image-input').setInputFiles(
			Array.from({ length: 5 }, (_, i) => ({
				name: `${i}.png`,
				mimeType: 'image/png',
				buffer: PNG
			}))
		);
		await toast(page, 'Four images at most per reply.').waitFor({ timeout: TIMEOUT });
		assert.equal(await open.getByTestId('pending-image').count(), 4);

		// The team marks it resolved again on the server; the customer verifies.
		Object.assign(reports()[0].data, { status: 'resolved' });
		reports()[0].updatedAt += 10;
		await page.context().close();
		page = await openReports();
		// The pictures are fetched after the card is drawn; their boxes are kept
		// for them meanwhile, so the card's buttons do not move when they come.
		let release;
		const held = new Promise((done) => (release = done));
		await page.route('**/attachments/**', async (route) => {
			await held;
			await route.continue();
		});
		await page.locator('[data-filter="answered"]').click({ timeout: TIMEOUT });
		const answered = page.locator(`[data-testid="report"][data-id="${report.id}"]`);
		await until(
			'the three picture boxes',
			async () => (await answered.getByTestId('picture-loading').count()) === 3
		);
		const verify = answered.locator('[data-action="verify"]');
		const before = await verify.boundingBox();
		release();
		await answered.getByTestId('report-after').waitFor({ timeout: TIMEOUT });
		await until(
			'the reply pictures',
			async () => (await answered.getByTestId('reply-image').count()) === 2
		);
		await until('the pictures drawn', () =>
			answered
				.locator('img')
				.evaluateAll((images) => images.every((image) => image.complete && image.naturalHeight > 0))
		);
		assert.equal(await answered.getByTestId('picture-loading').count(), 0);
		assert.deepEqual(await verify.boundingBox(), before);
		await clickSettled(verify, { timeout: TIMEOUT });
		await until('verified', () => reports()[0].data.status === 'closed');
		await page.context().close();
	});

	test("the team parks a customer's report as waiting on the client; its own report has no such control", async () => {
		const customers = addReport(state(), { data: { note: 'Menu overlaps the logo' } });
		const ours = addReport(state(), {
			authorRole: 'admin',
			authorCustomerId: null,
			data: { note: 'Check the footer' }
		});
		const page = await openTeamReports();

		const card = (id) => page.locator(`[data-testid="report"][data-id="${id}"]`);
		await card(customers.id).getByTestId('park').waitFor({ timeout: TIMEOUT });
		assert.equal(await card(ours.id).getByTestId('park').count(), 0);
		assert.equal(
			await card(customers.id).getByTestId('park').getAttribute('data-ref'),
			`item:${customers.id}`
		);
		await clickSettled(card(customers.id).getByTestId('park'));
		await card(customers.id).getByTestId('park-chip').waitFor({ timeout: TIMEOUT });
		const desk = await (await fetch(`${world.api}/__console/desk`)).json();
		assert.ok(desk.parked.includes(`42|item:${customers.id}`), JSON.stringify(desk.parked));
		await page.context().close();
	});
});

/**
 * The user's Claude Code, answered by the fake shell: ready, a connected
 * Webflow server, and a run that does what the prompt asks of it: it reads the
 * note files of the run folder the prompt names and writes into each the
 * answer of `window.__CLAUDE__.answers` for its id, then exits.
 */
function reviewClaude() {
	const fake = window.__QUILO_FAKE__;
	const claude = (window.__CLAUDE__ = { runs: [], answers: {} });
	fake.handle('claude_status', () => ({ installed: true, loggedIn: true, version: '2.1.0' }));
	fake.handle('claude_mcp_servers', () => [
		{ name: 'webflow', url: 'https://mcp.webflow.test/sse', connected: true }
	]);
	fake.handle('claude_plugins', () => []);
	fake.handle('claude_run', (args) => {
		const { request } = args;
		claude.runs.push(request);
		const run = /\.quilo\/review\/([0-9-]+)\//.exec(request.prompt)?.[1];
		if (!run) throw 'the prompt names no run folder';
		const folder = `${request.cwd}/.quilo/review/${run}/`;
		const files = window.__REVIEW__.files;
		const send = (value) => fake.send(args.onEvent, JSON.stringify(value));
		setTimeout(() => {
			send({ type: 'system', subtype: 'init', session_id: 'r1' });
			for (const path of Object.keys(files)) {
				if (!path.startsWith(folder) || !path.endsWith('.json')) continue;
				const note = JSON.parse(files[path]);
				send({
					type: 'assistant',
					message: { content: [{ type: 'tool_use', name: 'Edit', input: { file_path: path } }] }
				});
				note.answer = claude.answers[note.id] ?? null;
				files[path] = JSON.stringify(note, null, 2);
			}
			send({ type: 'result', subtype: 'success', result: 'Done.', total_cost_usd: 0.42 });
			send({ type: 'app.exit', code: 0 });
		}, 50);
		return 31;
	});
}

describe("the team's Claude Code panel", () => {
	test('hands the ticked reports to Claude Code, shows its proposals; "Use as reply" and "Mark resolved" act on them', async () => {
		seedReviewModule(state(), { platform: 'webflow' });
		const customers = addReport(state(), { data: { note: 'The menu covers the logo' } });
		const ours = addReport(state(), {
			authorRole: 'admin',
			authorCustomerId: null,
			data: { note: 'Check the footer links' }
		});
		const left = addReport(state(), { data: { note: 'Not for this run' } });
		const page = await openTeamReports(reviewClaude);
		const card = (id) => page.locator(`[data-testid="report"][data-id="${id}"]`);
		const proposal = {
			outcome: 'fixed',
			cause: 'The menu had a higher stacking order',
			confidence: 'high',
			message: 'Fixed: the menu no longer covers the logo.',
			changes: ['Navbar: z-index']
		};
		await page.evaluate(
			([a, b, answer]) =>
				Object.assign(window.__CLAUDE__.answers, {
					[a]: answer,
					[b]: { outcome: 'fixed', confidence: 'medium', message: 'The footer links work now.' }
				}),
			[customers.id, ours.id, proposal]
		);

		// Unticked from the keyboard: on a loaded 2-core run a click on this
		// small box was lost twice, even once the card held still.
		const pick = card(left.id).getByTestId('claude-pick');
		await pick.focus({ timeout: TIMEOUT });
		await page.keyboard.press('Space');
		await until('the report unticked', async () => !(await pick.isChecked()));
		const start = page.getByTestId('claude-start');
		await until('the run can start', async () => !(await start.isDisabled()));
		assert.equal((await start.textContent()).trim(), 'Hand 2 reports to Claude');
		await page.getByTestId('claude-steering').fill('Only touch the header');
		await start.click();
		await page
			.getByTestId('claude-outcome')
			.filter({ hasText: 'Claude is done: 2 answers out of 2.' })
			.waitFor({ timeout: TIMEOUT });

		const [run] = await page.evaluate(() => window.__CLAUDE__.runs);
		const workspace = '/home/test/.local/share/quilo/review/42-7001';
		assert.equal(run.cwd, workspace);
		assert.match(run.prompt, /Only touch the header/);
		assert.ok(run.allowedTools.includes('mcp__webflow'), run.allowedTools.join(' '));
		const files = Object.keys((await review(page)).files)
			.map((path) => path.slice(`${workspace}/.quilo/review/`.length).replace(/^[0-9-]+\//, ''))
			.sort();
		assert.deepEqual(files, ['README.md', `${customers.id}.json`, `${ours.id}.json`].sort());

		// The customer's report: Claude's proposal, used as the team's reply.
		const theirs = card(customers.id).getByTestId('claude-proposal');
		await theirs.waitFor({ timeout: TIMEOUT });
		assert.match(await theirs.textContent(), /Fixed: the menu no longer covers the logo\./);
		assert.match(await theirs.textContent(), /The menu had a higher stacking order/);
		assert.equal(await card(left.id).getByTestId('claude-proposal').count(), 0);
		assert.equal(await card(customers.id).getByTestId('claude-mark-resolved').count(), 0);
		await theirs.getByTestId('claude-use-answer').click();
		assert.equal(
			await card(customers.id).getByTestId('reply-draft').inputValue(),
			proposal.message
		);
		await card(customers.id).locator('[data-action="reply"]').click();
		const report = (id) => reports().find((r) => r.id === id);
		await until('the reply', () => report(customers.id).data.replies.length === 1);
		assert.deepEqual(
			{ ...report(customers.id).data.replies[0], author: undefined, at: undefined },
			{ by: 'quilo', text: proposal.message, author: undefined, at: undefined }
		);
		assert.equal(report(customers.id).data.status, 'open');

		// The team's own report: Claude's answer, and it is marked resolved.
		const own = card(ours.id).getByTestId('claude-proposal');
		await own.waitFor({ timeout: TIMEOUT });
		assert.match(await own.textContent(), /The footer links work now\./);
		assert.equal(await own.getByTestId('claude-use-answer').count(), 0);
		await own.getByTestId('claude-mark-resolved').click();
		await until('resolved', () => report(ours.id).data.status === 'resolved');
		assert.equal(report(left.id).data.status, 'open');
		await page.context().close();
	});
});
