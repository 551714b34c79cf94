// The shared form pieces mounted in a document: a labelled field, a row's
// pencil and bin, and the question before a deletion.
import { createRawSnippet, flushSync, mount, unmount, type Component } from 'svelte';
import { afterEach, describe, expect, it } from 'vitest';
import { texts } from '$lib/texts';
import ConfirmDialog from './ConfirmDialog.svelte';
import EditDelete from './EditDelete.svelte';
import Field from './Field.svelte';

const mounted: ReturnType<typeof mount>[] = [];
function show<P extends Record<string, any>>(component: Component<P, any, any>, props: P) {
	const instance = mount(component, { target: document.body, props });
	mounted.push(instance);
	flushSync();
	return instance;
}

afterEach(() => {
	for (const instance of mounted.splice(0)) unmount(instance);
	document.body.innerHTML = '';
});

const buttons = () =>
	[...document.querySelectorAll('button')].map((b) => ({
		label: b.getAttribute('aria-label') ?? b.textContent?.trim(),
		testid: b.dataset.testid ?? null
	}));

describe('Field', () => {
	it('names its control with its text, which a click on reaches', () => {
		show(Field, {
			label: 'Nome',
			children: createRawSnippet(() => ({ render: () => '<input data-testid="name" />' }))
		});
		const input = document.querySelector<HTMLInputElement>('[data-testid="name"]')!;
		const label = input.closest('label')!;
		expect(label.control).toBe(input);
		expect(label.textContent?.trim()).toBe('Nome');
		let reached = false;
		input.addEventListener('click', () => (reached = true));
		label.click();
		expect(reached).toBe(true);
	});
});

describe('EditDelete', () => {
	it.each([
		[
			'a row that can be changed',
			true,
			[
				{ label: 'Modifica', testid: 'x-edit' },
				{ label: 'Elimina', testid: 'x-delete' }
			]
		],
		['a row that can only be deleted', false, [{ label: 'Elimina', testid: 'x-delete' }]]
	])('%s: its buttons, each running its own action', (_, editable, expected) => {
		const ran: string[] = [];
		show(EditDelete, {
			editLabel: 'Modifica',
			deleteLabel: 'Elimina',
			editTestid: 'x-edit',
			deleteTestid: 'x-delete',
			onedit: editable ? () => ran.push('edit') : undefined,
			ondelete: () => ran.push('delete')
		});
		expect(buttons()).toEqual(expected);
		for (const button of document.querySelectorAll('button')) button.click();
		expect(ran).toEqual(editable ? ['edit', 'delete'] : ['delete']);
	});
});

describe('ConfirmDialog', () => {
	const dialog = () => document.querySelector('[data-testid="confirm-delete"]');
	const press = (label: string) =>
		[...document.querySelectorAll('button')].find((b) => b.textContent?.trim() === label)!.click();

	function ask(busy?: boolean) {
		texts.set('en');
		const confirmed: string[] = [];
		const props = $state({
			open: true,
			title: 'Delete “Terracotta”?',
			lead: 'It cannot be undone.',
			confirmLabel: 'Delete',
			busy,
			onconfirm: () => confirmed.push('yes')
		});
		show(ConfirmDialog, props);
		return { props, confirmed };
	}

	it('shows its title, lead, Cancel and the confirming button', () => {
		ask();
		expect(dialog()?.textContent).toContain('Delete “Terracotta”?');
		expect(dialog()?.textContent).toContain('It cannot be undone.');
		expect(buttons().map((b) => b.label)).toEqual(expect.arrayContaining(['Cancel', 'Delete']));
		expect(buttons().find((b) => b.label === 'Delete')?.testid).toBe('confirm-delete-button');
	});

	it.each([
		['confirming closes it and runs the action', 'Delete', ['yes']],
		['Cancel closes it and runs nothing', 'Cancel', []]
	])('%s', (_, button, expected) => {
		const { props, confirmed } = ask();
		press(button);
		flushSync();
		expect(confirmed).toEqual(expected);
		expect(props.open).toBe(false);
	});

	it('while busy stays open with its button disabled, for the screen to close', () => {
		const { props, confirmed } = ask(false);
		press('Delete');
		flushSync();
		expect(confirmed).toEqual(['yes']);
		expect(props.open).toBe(true);
		props.busy = true;
		flushSync();
		expect(
			[...document.querySelectorAll('button')].find((b) => b.textContent?.trim() === 'Delete')
				?.disabled
		).toBe(true);
	});
});
