// The site builder in Chromium with the fake shell and the stand-in: a project
// created up to Claude's first questions, answered, and its result; Claude Code
// not ready; trash and a refused trash; the local preview's states; the Deploy
// tab's refusals and confirmation; the Scripts tab's settings.
import assert from 'node:assert/strict';
import { after, before, beforeEach, test } from 'node:test';
import { fakeBuilder } from './builder-fake.mjs';
import { fakeReview, reviewBinding } from './lib/fake-review.mjs';
import { openPage, startWorld } from './lib/harness.mjs';

let world;
before(async () => {
	world = await startWorld();
});
after(() => world?.stop());
beforeEach(() => world.standIn.state.reset());

const TIMEOUT = 15_000;
const builder = (page) => page.evaluate(() => window.__BUILDER__);

async function openBuilder(setup = {}) {
	const page = await openPage(world, {
		files: await world.sessionFiles('anna@rossi.test'),
		locale: 'en'
	});
	await page.addInitScript(fakeBuilder, setup);
	await page.goto(`${world.origin}/app`);
	await page
		.getByTestId('module-nav')
		.locator('[data-module="sb-1"]')
		.first()
		.click({ timeout: TIMEOUT });
	await page.getByTestId('new-project').waitFor({ timeout: TIMEOUT });
	return page;
}

async function createProject(page, type, name, goal = 'Una vetrina') {
	await page.locator(`[data-type="${type}"]`).click();
	await page.locator('#q-name').fill(name);
	await page.locator('#q-goal').fill(goal);
	await page.getByTestId('create-project').click();
	await page.getByTestId('project-page').waitFor({ timeout: TIMEOUT });
}

const init = (session) => ({ type: 'system', subtype: 'init', model: 'm', session_id: session });
const said = (text) => ({ type: 'assistant', message: { content: [{ type: 'text', text }] } });

test('create, first questions, answers in the same conversation, result card', async () => {
	const ask = {
		questions: [
			{ id: 'colore', question: 'Che colore?', kind: 'choice', options: ['Blu', 'Rosso'] },
			{ id: 'pagine', question: 'Quali pagine?', kind: 'multi', options: ['Home', 'Blog'] },
			{ question: 'Note?', why: 'Per il tono' }
		]
	};
	const result = {
		summary: 'Sito pronto',
		status: 'done',
		decisions: ['Astro con Tailwind'],
		urls: { site: 'https://caffe.test/', bad: 'javascript:alert(1)' }
	};
	const page = await openBuilder({
		replies: [
			{
				lines: [init('s-1'), said('Ti chiedo i requisiti')],
				files: { '.quilo/ask.json': JSON.stringify(ask) }
			},
			{ lines: [init('s-1')], files: { '.quilo/result.json': JSON.stringify(result) } }
		]
	});
	try {
		const name = 'Caffè «Rossi» "1" 🚀';
		await createProject(page, 'astro', name);
		await page.getByTestId('ask-form').waitFor({ timeout: TIMEOUT });
		let state = await builder(page);
		const [path] = Object.keys(state.folders);
		assert.equal(path, '/home/test/Quilo/Rossi Arredamenti/Caffè Rossi 1');
		const first = state.runs[0].request;
		assert.equal(first.cwd, path);
		assert.equal(first.resume, undefined);
		assert.match(first.prompt, /^Crea il progetto «Caffè «Rossi» "1" 🚀»\. Usa la skill/u);
		const project = JSON.parse(state.folders[path]['.quilo/project.json']);
		assert.equal(project.name, name);
		assert.equal(project.session, 's-1');
		assert.equal(project.conventions.version, 3);
		assert.match(state.folders[path]['CLAUDE.md'], /^# Convenzioni Quilo: astro/u);
		assert.equal(await page.getByTestId('project-name').innerText(), name);

		const form = page.getByTestId('ask-form');
		await form.getByText('Per il tono').waitFor();
		await form.getByRole('button', { name: 'Blu' }).click();
		await form.getByRole('button', { name: 'Blu' }).click();
		for (const option of ['Home', 'Blog', 'Blog'])
			await form.getByRole('button', { name: option }).click();
		await form.getByRole('button', { name: 'Answer and continue' }).click();
		await page.getByTestId('result-card').waitFor({ timeout: TIMEOUT });

		state = await builder(page);
		assert.equal(state.runs[1].request.prompt, '{"answers":{"colore":"Blu","pagine":["Home"]}}');
		assert.equal(state.runs[1].request.resume, 's-1');
		assert.equal(state.folders[path]['.quilo/ask.json'], undefined);
		const card = page.getByTestId('result-card');
		await card.getByText('Astro con Tailwind').waitFor();
		assert.equal(await card.getByRole('button').count(), 1);
		await card.getByRole('button', { name: /site/u }).click();
		await page.waitForFunction(() => window.__BUILDER__.opened.length === 1);
		assert.deepEqual((await builder(page)).opened, ['https://caffe.test/']);
		const saved = JSON.parse((await builder(page)).folders[path]['.quilo/project.json']);
		assert.equal(saved.urls.site, 'https://caffe.test/');
	} finally {
		await page.context().close();
	}
});

test('the sidebar lists the instance’s projects by name, then “New site”; each entry opens its page', async () => {
	const project = (name, type, instance = 'sb-1', companyId = '42') =>
		JSON.stringify({ v: 1, type, name, companyId, instance });
	const page = await openBuilder({
		folders: {
			'/home/test/Quilo/Rossi Arredamenti/Vetrina': {
				'.quilo/project.json': project('Vetrina', 'astro')
			},
			'/home/test/Quilo/Rossi Arredamenti/Bottega': {
				'.quilo/project.json': project('Bottega', 'shopify')
			},
			'/home/test/Quilo/Rossi Arredamenti/Altro': {
				'.quilo/project.json': project('Altro', 'astro', 'sb-2')
			},
			'/home/test/Quilo/Rossi Arredamenti/Rotto': { '.quilo/project.json': '{"v":1,' }
		}
	});
	try {
		const list = page.getByTestId('module-nav').getByTestId('builder-projects');
		await list.locator('[data-project]').first().waitFor({ timeout: TIMEOUT });
		assert.deepEqual(await list.locator('li').allInnerTexts(), ['Bottega', 'Vetrina', 'New site']);

		await list.getByRole('button', { name: 'Vetrina' }).click();
		await page.getByTestId('project-page').waitFor({ timeout: TIMEOUT });
		assert.equal(await page.getByTestId('project-name').innerText(), 'Vetrina');
		assert.equal(
			await list.getByRole('button', { name: 'Vetrina' }).getAttribute('aria-current'),
			'page'
		);

		await list.getByTestId('builder-new-site').click();
		await page.getByTestId('new-project').waitFor({ timeout: TIMEOUT });
		assert.equal(
			await list.getByRole('button', { name: 'Vetrina' }).getAttribute('aria-current'),
			null
		);
	} finally {
		await page.context().close();
	}
});

test('Claude Code not ready: creating is disabled, the type tiles still work', async () => {
	const page = await openBuilder({ claudeStatus: { installed: false } });
	try {
		await page.locator('[data-type="hono"]').click();
		await page.locator('#q-name').fill('Api');
		await page.locator('#q-goal').fill('Ordini');
		assert.equal(await page.getByTestId('create-project').isDisabled(), true);
		await page.getByText('Claude Code is needed on this computer').waitFor({ timeout: TIMEOUT });
	} finally {
		await page.context().close();
	}
});

test('a refused conventions request shows its message and creates nothing', async () => {
	await world.control('fail', {
		path: '/app/conventions/astro',
		status: 503,
		body: { error: { message: 'Convenzioni non disponibili' } }
	});
	const page = await openBuilder();
	try {
		await page.locator('[data-type="astro"]').click();
		await page.locator('#q-name').fill('Sito');
		await page.locator('#q-goal').fill('x');
		await page.getByTestId('create-project').click();
		await page.getByText('Convenzioni non disponibili').waitFor({ timeout: TIMEOUT });
		assert.deepEqual((await builder(page)).folders, {});
	} finally {
		await page.context().close();
	}
});

test('a refused trash keeps the project; trashing stops its preview first', async () => {
	const page = await openBuilder();
	try {
		await createProject(page, 'sveltekit', 'Da buttare');
		await page
			.getByTestId('run-progress')
			.and(page.locator('[data-status="done"]'))
			.waitFor({ timeout: TIMEOUT });
		await page.evaluate(() => (window.__BUILDER__.trashError = 'Trash not available'));
		await page.getByTestId('trash-project').click();
		await page.getByText('Move «Da buttare» to the Trash?').waitFor();
		await page.getByTestId('trash-confirm').click();
		await page
			.getByText('non riesco a spostarlo nel Cestino: Trash not available')
			.waitFor({ timeout: TIMEOUT });
		await page.getByTestId('project-page').waitFor();

		await page.evaluate(() => (window.__BUILDER__.trashError = null));
		// A running preview must not be left serving from the Trash.
		const path = '/home/test/Quilo/Rossi Arredamenti/Da buttare';
		await page.getByTestId('preview-panel').getByRole('button', { name: 'Start' }).click();
		await page.waitForFunction((p) => window.__BUILDER__.running[p], path);
		await page.getByTestId('trash-project').click();
		await page.getByTestId('trash-confirm').click();
		await page.getByTestId('new-project').waitFor({ timeout: TIMEOUT });
		const state = await builder(page);
		assert.deepEqual(state.folders, {});
		assert.deepEqual(Object.keys(state.running), []);
		assert.equal(state.previewStops.at(-1), path);
	} finally {
		await page.context().close();
	}
});

test('preview: installing, running address, stop, a failure line, "già avviata"', async () => {
	const page = await openBuilder();
	try {
		await createProject(page, 'astro', 'Vetrina');
		const path = '/home/test/Quilo/Rossi Arredamenti/Vetrina';
		const panel = page.getByTestId('preview-panel');
		const stateText = page.getByTestId('preview-state');
		await panel.getByRole('button', { name: 'Start' }).click();
		await page.waitForFunction(() => window.__BUILDER__.previews.length === 1);
		assert.deepEqual((await builder(page)).previews[0], { path, kind: 'node', store: null });
		const send = (event) =>
			page.evaluate(([p, e]) => window.__BUILDER__.previewEvent(p, e), [path, event]);

		await send({ step: 'install', type: 'step' });
		await stateText.getByText('Installing the dependencies…').waitFor({ timeout: TIMEOUT });
		await send({ text: 'added 200 packages', type: 'line' });
		await send({ type: 'url', url: 'http://localhost:4321/' });
		await stateText.getByRole('button', { name: 'http://localhost:4321/' }).click();
		await page.waitForFunction(() => window.__BUILDER__.opened.length === 1);
		await panel.getByRole('button', { name: 'Server output' }).click();
		await page.getByTestId('preview-log').getByText('added 200 packages').waitFor();

		await panel.getByRole('button', { name: 'Stop' }).click();
		await stateText.getByText('Off: start it').waitFor({ timeout: TIMEOUT });

		await panel.getByRole('button', { name: 'Start' }).click();
		await page.waitForFunction(() => window.__BUILDER__.previews.length === 2);
		await send({ text: 'Error: port taken', type: 'line' });
		await send({ text: '', type: 'line' });
		await send({ code: 1, type: 'exit' });
		await stateText.getByText('Error: port taken').waitFor({ timeout: TIMEOUT });

		// A server still running from before a reload.
		await page.evaluate((p) => (window.__BUILDER__.running[p] = 'kept'), path);
		await panel.getByRole('button', { name: 'Start' }).click();
		await stateText.getByText("l'anteprima è già avviata").waitFor({ timeout: TIMEOUT });
		await panel.getByRole('button', { name: 'Start' }).waitFor();
	} finally {
		await page.context().close();
	}
});

test('Deploy: a Webflow publication without a Webflow server starts no run', async () => {
	const page = await openBuilder();
	try {
		await createProject(page, 'webflow', 'Sito Webflow');
		await page.locator('[data-tab="deploy"]').click();
		await page.getByRole('button', { name: 'Publish on Webflow' }).click();
		await page
			.getByText('Claude Code has no Webflow MCP server connected')
			.waitFor({ timeout: TIMEOUT });
		assert.equal((await builder(page)).runs.length, 1);
		assert.equal(await page.getByTestId('github-card').count(), 0);
	} finally {
		await page.context().close();
	}
});

test('Deploy: publishing a Shopify theme asks first, then runs fresh', async () => {
	const page = await openBuilder({ folders: {} });
	try {
		await createProject(page, 'shopify', 'Tema');
		await page.locator('[data-tab="deploy"]').click();
		await page.getByTestId('github-card').waitFor({ timeout: TIMEOUT });
		await page.getByRole('button', { name: 'Publish the theme' }).click();
		const dialog = page.getByTestId('shopify-publish-dialog');
		await dialog.getByText('It becomes the store').waitFor({ timeout: TIMEOUT });
		await dialog.getByRole('button', { name: 'Cancel' }).click();
		assert.equal((await builder(page)).runs.length, 1);
		await page.getByRole('button', { name: 'Publish the theme' }).click();
		await page
			.getByTestId('shopify-publish-dialog')
			.getByRole('button', { name: 'Publish the theme' })
			.click();
		await page.waitForFunction(() => window.__BUILDER__.runs.length === 2);
		const run = (await builder(page)).runs[1].request;
		assert.match(run.prompt, /^Il team ha confermato: pubblica come tema principale/u);
		assert.equal(run.resume, undefined);
		assert.ok(run.allowedTools.includes('Bash(shopify:*)'));
	} finally {
		await page.context().close();
	}
});

test('Scripts: the settings are saved only with a plain bucket and an https address', async () => {
	const page = await openBuilder();
	try {
		await createProject(page, 'webflow', 'Script');
		await page.locator('[data-tab="scripts"]').click();
		const save = page.getByRole('button', { name: 'Save', exact: true });
		const bucket = page.locator('input[name="bucket"]');
		const address = page.locator('input[name="publicUrl"]');
		for (const [b, a] of [
			['cliente-assets', 'http://pub.test'],
			['bucket; rm -rf ~', 'https://pub.test'],
			['cliente-assets', 'https://pub.test/"x']
		]) {
			await bucket.fill(b);
			await address.fill(a);
			assert.equal(await save.isDisabled(), true, `${b} ${a}`);
		}
		await address.fill('https://pub.test');
		await save.click();
		await page.getByText('Saved.').waitFor({ timeout: TIMEOUT });
		const state = await builder(page);
		const project = JSON.parse(
			state.folders['/home/test/Quilo/Rossi Arredamenti/Script']['.quilo/project.json']
		);
		assert.deepEqual(project.scripts, { bucket: 'cliente-assets', publicUrl: 'https://pub.test' });
		await page.getByText('No scripts yet.').waitFor();
	} finally {
		await page.context().close();
	}
});

test('logo: upload checks, site icon search with its fallbacks, back to the type mark', async () => {
	const page = await openBuilder();
	// The build's local test host is this suite's stand-in.
	await page.route('http://localhost:8787/**', (route) =>
		route.continue({ url: route.request().url().replace('http://localhost:8787', world.api) })
	);
	try {
		await createProject(page, 'astro', 'Logo');
		const path = '/home/test/Quilo/Rossi Arredamenti/Logo';
		const project = async () =>
			JSON.parse((await builder(page)).folders[path]['.quilo/project.json']);
		const mark = page.getByTestId('project-mark');
		const upload = page.getByTestId('logo-upload');
		const png = Buffer.concat([Buffer.from([137, 80, 78, 71]), Buffer.alloc(10)]);

		await mark.click();
		await upload.setInputFiles({
			name: 'big.png',
			mimeType: 'image/png',
			buffer: Buffer.alloc(400 * 1024)
		});
		await page.getByText('massimo 300 KB').waitFor({ timeout: TIMEOUT });
		await upload.setInputFiles({
			name: 'a.gif',
			mimeType: 'image/gif',
			buffer: Buffer.from('GIF89a')
		});
		await page.getByText('PNG, JPG, WebP o SVG').waitFor({ timeout: TIMEOUT });
		await upload.setInputFiles({ name: 'logo.png', mimeType: 'image/png', buffer: png });
		await page
			.getByTestId('project-page')
			.locator('[data-project-mark="logo"]')
			.waitFor({ timeout: TIMEOUT });
		// The sidebar's entry of the project shows the same logo.
		await page
			.getByTestId('builder-projects')
			.locator('[data-project-mark="logo"]')
			.waitFor({ timeout: TIMEOUT });
		assert.equal((await project()).logo, `data:image/png;base64,${png.toString('base64')}`);

		const search = async (site) => {
			await mark.click();
			await page.getByTestId('logo-site').fill(site);
			await page.getByRole('button', { name: "Use the site's favicon" }).click();
		};
		const asked = () =>
			world.standIn.state.requests.map((r) => r.path).filter((p) => !p.startsWith('/app'));
		await search('http://localhost:8787/icon-sites/apple/');
		await page.waitForFunction(() => !document.querySelector('[data-testid="logo-site"]'));
		assert.ok(asked().includes('/icon-sites/apple/icons/apple-180.png'));
		assert.ok(!asked().includes('/icon-sites/apple/icons/icon-32.png'));

		await search('http://localhost:8787/icon-sites/ico/');
		await page.waitForFunction(() => !document.querySelector('[data-testid="logo-site"]'));
		assert.deepEqual(world.standIn.state.faviconAsked, ['localhost']);
		assert.match((await project()).logo, /^data:image\/png;base64,/u);

		world.standIn.state.faviconService = false;
		await search('http://localhost:8787/icon-sites/big/');
		await page.getByText('nessuna icona trovata su quel sito').waitFor({ timeout: TIMEOUT });
		await page.keyboard.press('Escape');

		await mark.click();
		await page.getByRole('button', { name: "The module's own" }).click();
		await page
			.getByTestId('project-page')
			.locator('[data-project-mark]')
			.waitFor({ state: 'detached', timeout: TIMEOUT });
		const reset = await project();
		assert.equal('logo' in reset || 'icon' in reset, false);
	} finally {
		await page.context().close();
	}
});

test('Iterate: a note saved from the overlay into the project, handed to Claude, answered, resolved', async () => {
	const page = await openBuilder({ replies: [{}, { hold: true }] });
	await page.addInitScript(fakeReview, {});
	await page.reload();
	await page
		.getByTestId('module-nav')
		.locator('[data-module="sb-1"]')
		.first()
		.click({ timeout: TIMEOUT });
	try {
		await createProject(page, 'astro', 'Iter');
		const path = '/home/test/Quilo/Rossi Arredamenti/Iter';
		await page.locator('[data-tab="iterate"]').click();
		await page.getByText('No notes yet.').waitFor({ timeout: TIMEOUT });
		await page.getByTestId('iterate-address').fill('http://localhost:4321/');
		await page.getByRole('button', { name: 'Open the site and report' }).click();
		await page.getByText('Review open in the browser').waitFor({ timeout: TIMEOUT });
		const started = await page.evaluate(() => window.__REVIEW__.starts[0]);
		assert.equal(started.url, 'http://localhost:4321/');

		await reviewBinding(page, { kind: 'ready', url: 'http://localhost:4321/', title: 'Home' }, 3);
		await reviewBinding(
			page,
			{
				kind: 'capture',
				id: 1,
				rect: { x: 4, y: 4, width: 10, height: 10 },
				viewport: { width: 800, height: 600 },
				scroll: { x: 0, y: 0 }
			},
			3
		);
		await page.waitForFunction(() =>
			window.__REVIEW__.evals.some((e) => e.expression === '__quilo.answer(1, true, "capture-1")')
		);
		await reviewBinding(
			page,
			{
				kind: 'save',
				id: 2,
				url: 'http://localhost:4321/chi-siamo#team',
				title: 'Chi siamo',
				window: { width: 800, height: 600 },
				element: {
					tag: 'h1',
					selector: 'h1',
					text: 'Chi',
					rect: { x: 4, y: 4, width: 10, height: 10 }
				},
				note: 'Il titolo è tagliato',
				type: 'design',
				severity: 'high',
				capture: 'capture-1'
			},
			3
		);
		const noteFile = () =>
			page.evaluate((p) => {
				const files = window.__BUILDER__.folders[p];
				const rel = Object.keys(files).find((r) => /^\.quilo\/notes\/[^/]+\.json$/u.test(r));
				return rel ? { rel, note: JSON.parse(files[rel]) } : null;
			}, path);
		await page.waitForFunction(
			(p) =>
				Object.entries(window.__BUILDER__.folders[p]).some(
					([rel, text]) =>
						rel.endsWith('.json') &&
						rel.includes('/notes/') &&
						JSON.parse(text).attachments?.length === 2
				),
			path
		);
		const { rel, note } = await noteFile();
		assert.equal(note.url, 'http://localhost:4321/chi-siamo');
		assert.equal(note.page, 'http://localhost:4321/chi-siamo');
		assert.equal(note.audience, 'team');
		const tab = page.getByTestId('iterate-tab');
		await tab.getByText('Il titolo è tagliato').waitFor({ timeout: TIMEOUT });
		await tab.getByText('Page /chi-siamo').waitFor();

		await page.getByTestId('iterate-hand-off').click();
		await page.waitForFunction(() => window.__BUILDER__.runs.length === 2);
		const run = (await builder(page)).runs[1].request;
		assert.equal(run.prompt.split('. Leggi')[0], `Sistema la segnalazione di Iterate: ${rel}`);
		assert.ok((await builder(page)).folders[path]['.quilo/notes/README.md']);
		await page.evaluate(
			([p, r]) => {
				const files = window.__BUILDER__.folders[p];
				const n = JSON.parse(files[r]);
				n.answer = {
					outcome: 'fixed',
					confidence: 'high',
					message: 'Ho allargato il titolo',
					changes: ['src/pages/chi-siamo.astro']
				};
				files[r] = JSON.stringify(n);
				window.__BUILDER__.finish(1);
			},
			[path, rel]
		);
		await tab.getByText('Ho allargato il titolo').waitFor({ timeout: TIMEOUT });
		await tab.getByText('src/pages/chi-siamo.astro').waitFor();
		await tab.getByRole('button', { name: 'Resolved' }).click();
		await tab.getByRole('button', { name: 'Reopen' }).waitFor({ timeout: TIMEOUT });
		assert.equal((await noteFile()).note.status, 'resolved');
	} finally {
		await page.context().close();
	}
});

test('a language switch redraws the project page in Italian, running state included', async () => {
	const page = await openBuilder({ replies: [{ hold: true }] });
	try {
		await createProject(page, 'shopify', 'Lingua');
		await page.getByText('Claude is working: the build…').first().waitFor({ timeout: TIMEOUT });
		await page.getByTestId('account-menu').click({ timeout: TIMEOUT });
		await page.getByTestId('menu-language').click();
		await page.locator('[data-language="it"]').click();
		await page.getByText('Claude sta lavorando: il build…').first().waitFor({ timeout: TIMEOUT });
		await page.getByText('Anteprima locale').waitFor();
		await page.getByRole('tab', { name: 'Deploy' }).click();
		await page.getByText('Carica come tema non pubblicato').waitFor({ timeout: TIMEOUT });
		await page.getByText('Crea il repository privato').waitFor();
	} finally {
		await page.context().close();
	}
});
