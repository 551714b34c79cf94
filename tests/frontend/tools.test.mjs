// The connected-tools module in Chromium against the stand-in: a tool run from
// its form, a table result with its row limit, a destructive tool's
// confirmation, an error result, and the history of calls; the Claude Code
// check coming back with the focus, a saved prompt's run and its stop while
// starting, the Claude link; in the team's
// console, the prompt editor, the connection tab and the account sign-in.
import assert from 'node:assert/strict';
import { after, before, beforeEach, test } from 'node:test';
import { openAdminCompany, openPage, startWorld } from './lib/harness.mjs';

let world;
before(async () => {
	world = await startWorld();
});
after(() => world?.stop());
beforeEach(() => {
	world.standIn.state.reset();
	world.standIn.state.seed.companies[0].modules.push({
		id: 'mcp',
		instance: 'mcp-1',
		status: 'active',
		label: 'Gestionale'
	});
});

const TIMEOUT = 15_000;
const activation = () => world.standIn.state.tools['42/mcp-1'];

async function openTools(init) {
	const page = await openPage(world, {
		files: await world.sessionFiles('anna@rossi.test'),
		locale: 'en'
	});
	if (init) await page.addInitScript(init);
	await page.goto(`${world.origin}/app`);
	await page.getByTestId('module-nav').locator('[data-module="mcp-1"]').click({ timeout: TIMEOUT });
	await page.getByTestId('tool-button').first().waitFor({ timeout: TIMEOUT });
	return page;
}

/** The prompts section, with the saved prompt "Weekly orders" chosen. */
async function openWeeklyOrders(page) {
	await page
		.getByTestId('module-nav')
		.locator('[data-section="prompts"]')
		.click({ timeout: TIMEOUT });
	await page.getByTestId('prompt-button').filter({ hasText: 'Weekly orders' }).click();
}

const tool = (page, title) => page.getByTestId('tool-button').filter({ hasText: title });

test('a tool runs from its form: comma decimal, a choice and a list', async () => {
	const page = await openTools();
	try {
		await tool(page, 'Echo').click();
		await page.locator('#tool-amount').fill('3,5');
		await page.getByRole('radio', { name: 'green' }).click();
		await page.getByRole('button', { name: 'Add' }).click();
		await page.getByRole('button', { name: 'Add' }).click();
		await page.locator('#tool-tags-0').fill('uno');
		await page.locator('#tool-tags-1').fill('due');
		await page.getByRole('button', { name: 'Run', exact: true }).click();
		await page.getByTestId('tool-result').waitFor({ timeout: TIMEOUT });
		assert.deepEqual(activation().calls[0].args, {
			amount: 3.5,
			colour: 'green',
			tags: ['uno', 'due']
		});
		assert.match(await page.getByTestId('tool-result').innerText(), /"amount": ?3\.5/);
	} finally {
		await page.context().close();
	}
});

test('a missing required value is refused before any call', async () => {
	const page = await openTools();
	try {
		await tool(page, 'Echo').click();
		await page.getByRole('button', { name: 'Run', exact: true }).click();
		await page.getByText('«Amount» is missing.').waitFor({ timeout: TIMEOUT });
		assert.equal(activation().calls.length, 0);
	} finally {
		await page.context().close();
	}
});

test('a structured result shows as a table of at most 500 rows', async () => {
	const page = await openTools();
	try {
		await tool(page, 'List orders').click();
		await page.locator('#tool-count').fill('750');
		await page.getByRole('button', { name: 'Run', exact: true }).click();
		await page.getByText('Showing the first 500 rows of 750.').waitFor({ timeout: TIMEOUT });
		assert.equal(await page.getByTestId('result-row').count(), 500);
		// The text item repeating the same JSON is not shown beside the table.
		assert.equal(await page.getByTestId('tool-result').locator('pre').count(), 0);
	} finally {
		await page.context().close();
	}
});

test('a destructive tool asks first; cancelling calls nothing', async () => {
	const page = await openTools();
	try {
		await tool(page, 'Delete everything').click();
		await page.getByRole('button', { name: 'Run', exact: true }).click();
		const dialog = page.getByRole('dialog');
		await dialog.getByText('Run «Delete everything»?').waitFor({ timeout: TIMEOUT });
		await dialog.getByRole('button', { name: 'Cancel' }).click();
		await dialog.waitFor({ state: 'hidden', timeout: TIMEOUT });
		assert.equal(activation().calls.length, 0);

		await page.getByRole('button', { name: 'Run', exact: true }).click();
		await page.getByRole('dialog').getByRole('button', { name: 'Run' }).click();
		await page.getByText('delete_all done').waitFor({ timeout: TIMEOUT });
		assert.equal(activation().calls[0].tool, 'delete_all');
	} finally {
		await page.context().close();
	}
});

test('an error result is framed in red; the history shows it with its error', async () => {
	const page = await openTools();
	try {
		await tool(page, 'Fail').click();
		await page.getByRole('button', { name: 'Run', exact: true }).click();
		await page.getByText('The tool answered with an error').waitFor({ timeout: TIMEOUT });
		await page.getByText('The order does not exist.').waitFor({ timeout: TIMEOUT });

		activation().calls.push({
			at: 1_700_000_000,
			tool: 'echo',
			args: { amount: 1 },
			ok: true,
			ms: 1500,
			via: 'claude'
		});
		await page.getByTestId('module-nav').locator('[data-section="history"]').click();
		const history = page.getByTestId('tool-history');
		await history.waitFor({ timeout: TIMEOUT });
		const rows = history.locator('tbody tr');
		assert.equal(await rows.count(), 2);
		assert.match(await rows.nth(0).innerText(), /Fail[\s\S]*Failed/);
		assert.equal(
			await rows.nth(0).getByText('Failed').getAttribute('title'),
			'The order does not exist.'
		);
		assert.match(await rows.nth(1).innerText(), /Done · 1\.5 s[\s\S]*via Claude/);
	} finally {
		await page.context().close();
	}
});

/** The user's Claude Code, answered by the fake shell: ready, and a prompt run that streams. */
function claudeFakes() {
	const fake = window.__QUILO_FAKE__;
	window.__CLAUDE__ = { runs: [], stops: [] };
	fake.handle('claude_status', () => ({ installed: true, loggedIn: true, version: '2.1.0' }));
	fake.handle('claude_stop', (args) => {
		window.__CLAUDE__.stops.push(args.id);
		return null;
	});
	fake.handle('claude_prompt_run', (args) => {
		window.__CLAUDE__.runs.push(args.run);
		const send = (value) => fake.send(args.onEvent, JSON.stringify(value));
		setTimeout(() => {
			send({ type: 'system', subtype: 'init', session_id: 'abc' });
			send({
				type: 'assistant',
				message: {
					content: [{ type: 'tool_use', name: `mcp__${args.run.name}__list_orders`, input: {} }]
				}
			});
			send({
				type: 'result',
				subtype: 'success',
				result: '**Tre ordini** <script>window.pwned = 1</script>'
			});
			send({ type: 'app.exit', code: 0 });
		}, 50);
		return 17;
	});
}

test('a saved prompt runs through Claude Code: steps, a safe Markdown result, the server’s report', async () => {
	const page = await openTools(claudeFakes);
	try {
		await openWeeklyOrders(page);
		await page.getByTestId('claude-ready').waitFor({ timeout: TIMEOUT });

		await page.getByRole('button', { name: 'Run with Claude' }).click();
		await page.getByText('«From» is missing.').waitFor({ timeout: TIMEOUT });

		await page.locator('#prompt-from').fill('2026-12-01');
		await page.getByRole('button', { name: 'Run with Claude' }).click();
		const run = page.getByTestId('prompt-run');
		await run.getByText('Used «List orders»').waitFor({ timeout: TIMEOUT });
		await run.locator('strong', { hasText: 'Tre ordini' }).waitFor({ timeout: TIMEOUT });
		assert.match(await run.innerText(), /<script>window.pwned = 1<\/script>/);
		assert.equal(await page.evaluate(() => window.pwned), undefined);

		const sent = await page.evaluate(() => window.__CLAUDE__.runs);
		assert.deepEqual(sent, [
			{
				name: 'quilo-rossi',
				url: 'https://mcp.stand-in.test/mcp',
				key: 'qmk_standin',
				text: 'Riassumi gli ordini dal 2026-12-01. '
			}
		]);
		const runs = activation().runs;
		await (async () => {
			for (let i = 0; i < 100 && runs[0].ok === null; i++)
				await new Promise((r) => setTimeout(r, 50));
		})();
		assert.equal(runs[0].ok, true);
		assert.equal(runs[0].error, '');
		await page.getByText('Recent runs').waitFor();
	} finally {
		await page.context().close();
	}
});

test('the check card goes from missing to ready when the window gets the focus back', async () => {
	const page = await openTools(() => {
		const fake = window.__QUILO_FAKE__;
		window.__CLAUDE__ = { status: { installed: false }, asked: 0 };
		fake.handle('claude_status', () => {
			window.__CLAUDE__.asked += 1;
			return window.__CLAUDE__.status;
		});
	});
	try {
		await openWeeklyOrders(page);
		await page.getByText('Claude Code is needed on this computer').waitFor({ timeout: TIMEOUT });
		assert.equal(await page.getByRole('button', { name: 'Run with Claude' }).isDisabled(), true);

		// Back from the terminal: installed and signed in, noticed without a click.
		await page.evaluate(() => {
			window.__CLAUDE__.status = { installed: true, loggedIn: true, version: '2.1.0' };
			window.dispatchEvent(new Event('focus'));
		});
		await page.getByText('Claude Code ready (2.1.0).').waitFor({ timeout: TIMEOUT });
		assert.equal(await page.getByRole('button', { name: 'Run with Claude' }).isDisabled(), false);

		// Once ready, focus asks nothing more.
		const asked = await page.evaluate(() => window.__CLAUDE__.asked);
		await page.evaluate(() => window.dispatchEvent(new Event('focus')));
		await page.getByText('Claude Code ready (2.1.0).').waitFor();
		assert.equal(await page.evaluate(() => window.__CLAUDE__.asked), asked);
	} finally {
		await page.context().close();
	}
});

test('a stop while Claude Code starts stops the run once it has an id, and reports it stopped', async () => {
	const page = await openTools(() => {
		const fake = window.__QUILO_FAKE__;
		const claude = (window.__CLAUDE__ = { stops: [], channel: null });
		let release;
		const started = new Promise((resolve) => (release = resolve));
		claude.release = () => release(23);
		fake.handle('claude_status', () => ({ installed: true, loggedIn: true, version: '2.1.0' }));
		fake.handle('claude_prompt_run', (args) => {
			claude.channel = args.onEvent;
			return started;
		});
		// As the core does: the stopped tool's exit still comes through the channel.
		fake.handle('claude_stop', (args) => {
			claude.stops.push(args.id);
			setTimeout(
				() => fake.send(claude.channel, JSON.stringify({ type: 'app.exit', code: null })),
				20
			);
			return null;
		});
	});
	try {
		await openWeeklyOrders(page);
		await page.getByTestId('claude-ready').waitFor({ timeout: TIMEOUT });
		await page.locator('#prompt-from').fill('2026-12-01');
		await page.getByRole('button', { name: 'Run with Claude' }).click();
		const run = page.getByTestId('prompt-run');
		await run.getByText('Starting Claude Code…').waitFor({ timeout: TIMEOUT });
		await page.waitForFunction(() => window.__CLAUDE__.channel !== null);

		await page.getByRole('button', { name: 'Stop' }).click();
		await run.getByText('Stopped before the end.').waitFor({ timeout: TIMEOUT });
		assert.deepEqual(await page.evaluate(() => window.__CLAUDE__.stops), []);

		// The start answers late: that run is stopped at once and never shown as running.
		await page.evaluate(() => window.__CLAUDE__.release());
		await page.waitForFunction(() => window.__CLAUDE__.stops.length === 1);
		assert.deepEqual(await page.evaluate(() => window.__CLAUDE__.stops), [23]);
		await page.getByRole('button', { name: 'Run with Claude' }).waitFor({ timeout: TIMEOUT });
		assert.equal(await run.getByText('Stopped before the end.').count(), 1);

		const runs = activation().runs;
		for (let i = 0; i < 100 && runs[0]?.ok == null; i++)
			await new Promise((r) => setTimeout(r, 50));
		assert.equal(runs.length, 1);
		assert.equal(runs[0].ok, false);
		assert.equal(runs[0].error, 'stopped');
	} finally {
		await page.context().close();
	}
});

test('“Add to Claude” adds the server with the issued key; removing drops it before revoking', async () => {
	const page = await openTools(() => {
		const fake = window.__QUILO_FAKE__;
		const servers = [];
		window.__MCP__ = [];
		fake.handle('claude_status', () => ({ installed: true, loggedIn: true, version: '2.1.0' }));
		fake.handle('claude_mcp_servers', () =>
			servers.map((name) => ({ name, url: 'u', connected: true }))
		);
		fake.handle('claude_mcp_add', (args) => {
			window.__MCP__.push(['add', args]);
			servers.push(args.name);
			return null;
		});
		fake.handle('claude_mcp_remove', (args) => {
			window.__MCP__.push(['remove', args]);
			servers.splice(servers.indexOf(args.name), 1);
			return null;
		});
	});
	try {
		const card = page.getByTestId('claude-tools-link');
		await card.getByRole('button', { name: 'Add to Claude' }).click({ timeout: TIMEOUT });
		await card.getByRole('button', { name: 'Remove from Claude' }).waitFor({ timeout: TIMEOUT });
		assert.equal(activation().claude.hasKey, true);
		await card.getByRole('button', { name: 'Remove from Claude' }).click();
		await card.getByRole('button', { name: 'Add to Claude' }).waitFor({ timeout: TIMEOUT });
		assert.deepEqual(await page.evaluate(() => window.__MCP__), [
			[
				'add',
				{ name: 'quilo-rossi', url: 'https://mcp.stand-in.test/mcp', key: 'qmk_issued-key_1' }
			],
			['remove', { name: 'quilo-rossi' }]
		]);
		assert.equal(activation().claude.hasKey, false);
	} finally {
		await page.context().close();
	}
});

/** The team's console on the "mcp" activation of Rossi, one of its sections open. */
async function openStaffTools(section, init) {
	const page = await openPage(world, {
		files: await world.sessionFiles('team@quilo.test'),
		locale: 'en'
	});
	await page.addInitScript(() => {
		window.__OPENED__ = [];
		window.__QUILO_FAKE__.handle('plugin:opener|open_url', (a) => {
			window.__OPENED__.push(a.url);
			return null;
		});
	});
	if (init) await init(page);
	await openAdminCompany(page, world.origin);
	await page.getByTestId('company-header').waitFor({ timeout: TIMEOUT });
	// The company opens in its first activation: back to its page, where every activation is listed.
	await page.getByTestId('back-to-company').click({ timeout: TIMEOUT });
	await page.locator('[data-module-item="mcp"]').first().click({ timeout: TIMEOUT });
	await page.locator(`[data-section-item="${section}"]`).first().click({ timeout: TIMEOUT });
	return page;
}

const toastWith = (page, text) =>
	page.locator('[data-sonner-toast]').filter({ hasText: text }).first();
const staffRequests = async (method, path) =>
	(await (await fetch(`${world.api}/__test/requests`)).json()).filter(
		(r) => r.method === method && r.path === path
	);

test('the sidebar rows of the tools screen start their labels at one offset', async () => {
	const page = await openStaffTools('tools');
	try {
		const sidebar = page.getByTestId('console-sidebar');
		await sidebar.locator('[data-section-item="promptsSetup"]').waitFor({ timeout: TIMEOUT });
		const starts = await sidebar
			.locator('[data-section-item], [data-testid="back-to-company"]')
			.evaluateAll((rows) =>
				rows.map((row) => [
					row.dataset.sectionItem ?? 'back',
					Math.round(row.querySelector('.truncate').getBoundingClientRect().left)
				])
			);
		assert.equal(starts.length, 6);
		assert.deepEqual(
			starts.map(([, left]) => left),
			starts.map(() => starts[0][1]),
			`label offsets: ${JSON.stringify(starts)}`
		);
	} finally {
		await page.context().close();
	}
});

test('the prompts editor: free field names, options, placeholders, save and delete', async () => {
	const page = await openStaffTools('promptsSetup');
	try {
		const editor = page.getByTestId('prompts-editor');
		await editor
			.getByTestId('prompt-row')
			.filter({ hasText: 'Weekly orders' })
			.waitFor({ timeout: TIMEOUT });
		assert.match(await editor.getByTestId('prompt-row').innerText(), /2 fields/);

		await editor.getByRole('button', { name: 'New prompt' }).click();
		const dialog = page.getByTestId('prompt-dialog');
		const save = dialog.getByRole('button', { name: 'Save', exact: true });
		await dialog.getByLabel('Title').fill('Monthly report');
		await dialog.getByLabel('Prompt text').fill('   ');
		assert.equal(await save.isDisabled(), true, 'a body of spaces cannot be saved');

		// Three fields, the first removed, one more: the new one takes the free name.
		const add = dialog.getByRole('button', { name: 'Add field' });
		await add.click();
		await add.click();
		await add.click();
		await dialog
			.getByTestId('prompt-input')
			.first()
			.getByRole('button', { name: 'Remove the field' })
			.click();
		await add.click();
		const names = await dialog
			.getByTestId('prompt-input')
			.evaluateAll((rows) => rows.map((row) => row.querySelector('input.font-mono').value));
		assert.deepEqual(names, ['input_2', 'input_3', 'input_1']);

		const choice = dialog.getByTestId('prompt-input').nth(1);
		await choice.getByPlaceholder('Label').fill(' Kind ');
		await choice.locator('select').selectOption('select');
		await choice.getByPlaceholder('Options, comma separated').fill(' a ,, b ');
		await choice.getByLabel('Required').uncheck();

		const body = dialog.getByLabel('Prompt text');
		await body.fill('Report of ');
		await body.evaluate((el) => el.setSelectionRange(el.value.length, el.value.length));
		await dialog.getByRole('button', { name: 'Insert {{input_3}} in the text' }).click();
		await body.press('End');
		await body.pressSequentially(' now');
		assert.equal(await body.inputValue(), 'Report of {{input_3}} now');
		await dialog.getByLabel('The client sees it').uncheck();
		await save.click();
		await toastWith(page, 'Prompt saved.').waitFor({ timeout: TIMEOUT });

		const created = activation().prompts.find((p) => p.title === 'Monthly report');
		assert.deepEqual(created.args, [
			{ name: 'input_2', label: 'input_2', type: 'text', required: true },
			{ name: 'input_3', label: 'Kind', type: 'select', required: false, options: ['a', 'b'] },
			{ name: 'input_1', label: 'input_1', type: 'text', required: true }
		]);
		assert.equal(created.visible, false);
		assert.equal(created.body, 'Report of {{input_3}} now');
		const row = editor.getByTestId('prompt-row').filter({ hasText: 'Monthly report' });
		await row.waitFor({ timeout: TIMEOUT });
		assert.match(await row.innerText(), /Team only[\s\S]*3 fields/);

		// A refused save keeps the dialog and the edit.
		await row.click();
		await dialog.getByLabel('Title').fill('Monthly report 2');
		await fetch(`${world.api}/__test/fail`, {
			method: 'POST',
			body: JSON.stringify({
				method: 'PUT',
				path: `/app/admin/tools/42/mcp-1/prompts/${created.id}`,
				status: 500,
				body: { error: { message: 'archivio pieno' } },
				times: 1
			})
		});
		await save.click();
		await toastWith(page, 'archivio pieno').waitFor({ timeout: TIMEOUT });
		assert.equal(await dialog.getByLabel('Title').inputValue(), 'Monthly report 2');
		await save.click();
		await toastWith(page, 'Prompt saved.').waitFor({ timeout: TIMEOUT });
		assert.equal(activation().prompts.find((p) => p.id === created.id).title, 'Monthly report 2');

		// Deleting asks first.
		await editor.getByTestId('prompt-row').filter({ hasText: 'Weekly orders' }).click();
		await dialog.getByRole('button', { name: 'Delete' }).click();
		const confirm = page.getByRole('dialog', { name: 'Delete «Weekly orders»?' });
		await confirm.getByRole('button', { name: 'Delete' }).click();
		await editor
			.getByTestId('prompt-row')
			.filter({ hasText: 'Weekly orders' })
			.waitFor({ state: 'detached', timeout: TIMEOUT });
		assert.deepEqual(
			activation().prompts.map((p) => p.title),
			['Monthly report 2']
		);
	} finally {
		await page.context().close();
	}
});

test('the staff connection tab: save and test keeps an edit, visibility, the secret', async () => {
	const page = await openStaffTools('setup');
	try {
		const tab = page.getByTestId('connection-tab');
		const url = tab.getByLabel('Address (Streamable HTTP or SSE)');
		await url.waitFor({ timeout: TIMEOUT });
		assert.equal(await url.inputValue(), 'https://mcp.gestionale.test/mcp');
		assert.equal(
			await tab.getByLabel('Token', { exact: true }).getAttribute('placeholder'),
			'Stored: type a new one to replace it'
		);

		// The answer is held back while the address is edited: the edit stays.
		await fetch(`${world.api}/__test/fail`, {
			method: 'POST',
			body: JSON.stringify({
				method: 'PUT',
				path: '/app/admin/tools/42/mcp-1',
				delay: 3000,
				times: 1
			})
		});
		await tab.getByRole('button', { name: 'Header', exact: true }).click();
		await tab.getByLabel('Header name').fill('X-Key');
		await tab.getByRole('button', { name: 'Save and test' }).click();
		await url.fill('https://edited.test/mcp');
		await toastWith(page, 'Connected: 4 tools.').waitFor({ timeout: TIMEOUT });
		const [sent] = await staffRequests('PUT', '/app/admin/tools/42/mcp-1');
		assert.deepEqual(JSON.parse(sent.body), {
			url: 'https://mcp.gestionale.test/mcp',
			auth: 'header',
			headerName: 'X-Key',
			clientId: '',
			scope: ''
		});
		assert.equal(
			activation().settings.secret,
			'stored-token',
			'a blank secret keeps the stored one'
		);
		assert.equal(await url.inputValue(), 'https://edited.test/mcp');
		assert.equal(await tab.getByLabel('Header name').inputValue(), 'X-Key');

		// A server that does not answer: the error toast, the form holds the answer.
		await url.fill('https://down.test/mcp');
		await tab.getByLabel('Header value').fill(' s3cret ');
		await tab.getByRole('button', { name: 'Save and test' }).click();
		await toastWith(page, "Saved, but the server doesn't answer: connessione rifiutata").waitFor({
			timeout: TIMEOUT
		});
		assert.equal(activation().settings.secret, 's3cret');
		assert.equal(await tab.getByLabel('Header value').inputValue(), '');
		await tab
			.getByRole('alert')
			.filter({ hasText: 'connessione rifiutata' })
			.waitFor({ timeout: TIMEOUT });

		// Unticking one tool sends the others; ticking it again sends null.
		const visible = tab.getByLabel('The client sees «Delete everything»');
		await visible.uncheck();
		await (async () => {
			for (let i = 0; i < 100 && activation().hidden.length === 0; i++)
				await new Promise((r) => setTimeout(r, 50));
		})();
		assert.deepEqual(activation().hidden, ['delete_all']);
		await visible.check();
		await (async () => {
			for (let i = 0; i < 100 && activation().hidden.length > 0; i++)
				await new Promise((r) => setTimeout(r, 50));
		})();
		const bodies = (await staffRequests('PUT', '/app/admin/tools/42/mcp-1/visible')).map((r) =>
			JSON.parse(r.body)
		);
		assert.deepEqual(bodies, [{ visible: ['echo', 'list_orders', 'fail'] }, { visible: null }]);

		// A refused change puts the tick back.
		await fetch(`${world.api}/__test/fail`, {
			method: 'POST',
			body: JSON.stringify({
				method: 'PUT',
				path: '/app/admin/tools/42/mcp-1/prompt-only',
				status: 500,
				times: 1
			})
		});
		const promptOnly = tab
			.getByTestId('visibility-row')
			.filter({ hasText: 'delete_all' })
			.getByLabel('Prompts only');
		await promptOnly.click();
		await toastWith(page, 'injected 500').waitFor({ timeout: TIMEOUT });
		assert.equal(await promptOnly.isChecked(), false);
	} finally {
		await page.context().close();
	}
});

test('the staff connects the account: a timeout past 10 minutes, then a new sign-in', async () => {
	activation().connection = { connected: false };
	const page = await openStaffTools('tools', (p) => p.clock.install());
	try {
		const box = page.getByTestId('account-box');
		await box.getByRole('button', { name: 'Connect account' }).click({ timeout: TIMEOUT });
		await box.getByText('Finish signing in in the browser').waitFor({ timeout: TIMEOUT });
		assert.deepEqual(await page.evaluate(() => window.__OPENED__), [
			'https://accounts.stand-in.test/sign-in?mcp=mcp-1'
		]);
		await page.clock.runFor(603_000);
		await toastWith(page, 'We don’t see the sign-in yet')
			.or(toastWith(page, "We don't see the sign-in yet"))
			.waitFor({ timeout: TIMEOUT });
		await box.getByRole('button', { name: 'Connect account' }).waitFor({ timeout: TIMEOUT });

		await box.getByRole('button', { name: 'Connect account' }).click();
		await box.getByText('Finish signing in in the browser').waitFor({ timeout: TIMEOUT });
		await fetch(`${world.api}/__tools/signed-in`, {
			method: 'POST',
			body: JSON.stringify({ activation: '42/mcp-1' })
		});
		await page.clock.runFor(3_000);
		await toastWith(page, 'Account connected.').waitFor({ timeout: TIMEOUT });
		await box
			.getByText(/Account connected on .* by the Quilo team\./)
			.waitFor({ timeout: TIMEOUT });
	} finally {
		await page.context().close();
	}
});
