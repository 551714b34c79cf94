// The "/preview" page in Chromium: every module built from blocks is drawn
// from sample data with no server, and the blocks work against the in-page
// stand-in of the API.
import assert from 'node:assert/strict';
import { after, before, test } from 'node:test';
import { openPage, startWorld } from './lib/harness.mjs';

let world;
before(async () => {
	world = await startWorld();
});
after(() => world?.stop());

const TYPES = {
	files: 'files-view',
	gallery: 'files-view',
	timeline: 'timeline-view',
	form: 'form-view',
	notes: 'notes-view',
	links: 'links-view',
	automations: 'automations-view',
	info: 'info-view',
	board: 'kanban-view',
	questions: 'questions-view',
	report: 'report-view',
	palette: 'palette-view',
	typography: 'typography-view',
	credentials: 'credentials-view'
};

test('every block type of a sample module is drawn, and a note can be added', async () => {
	const page = await openPage(world, { locale: 'en' });
	const errors = [];
	page.on('pageerror', (e) => errors.push(e.message));
	await page.goto(`${world.origin}/preview`);
	await page.getByTestId('section-list').waitFor({ timeout: 15_000 });
	for (const [key, view] of Object.entries(TYPES)) {
		await page.locator(`[data-testid="section"][data-key="${key}"]`).click();
		await page
			.locator(`[data-testid="block-tab"][data-block="${key}"] [data-testid="${view}"]`)
			.waitFor({ timeout: 10_000 });
	}
	await page.locator('[data-testid="section"][data-key="form"]').click();
	assert.equal(await page.getByTestId('form-progress').innerText(), '1 of 3 answered');
	await page.locator('[data-testid="section"][data-key="automations"]').click();
	assert.equal(await page.getByTestId('automations-runs').innerText(), '424');

	await page.locator('[data-testid="section"][data-key="notes"]').click();
	await page.getByTestId('note-draft').fill('A **new** note');
	await page.getByTestId('note-add').click();
	await page.getByTestId('note').filter({ hasText: 'A new note' }).waitFor();
	assert.deepEqual(errors, []);
	await page.context().close();
});

test('the sample files open in the viewer: a semicolon CSV as a table, Markdown rendered', async () => {
	const page = await openPage(world, { locale: 'it' });
	await page.goto(`${world.origin}/preview`);
	await page.getByTestId('files-view').waitFor({ timeout: 15_000 });
	await page
		.getByTestId('file-row')
		.filter({ hasText: 'listino.csv' })
		.getByTestId('entry-name')
		.click();
	const table = page.getByTestId('viewer-table');
	await table.waitFor();
	assert.deepEqual(await table.locator('thead th').allInnerTexts(), [
		'',
		'Prodotto',
		'Prezzo',
		'Disponibile'
	]);
	assert.equal(await table.locator('tbody tr').count(), 2);
	await page.keyboard.press('Escape');
	await page
		.getByTestId('file-row')
		.filter({ hasText: 'brief.md' })
		.getByTestId('entry-name')
		.click();
	await page.getByTestId('viewer-markdown').locator('strong', { hasText: 'tre linee' }).waitFor();
	await page.context().close();
});
