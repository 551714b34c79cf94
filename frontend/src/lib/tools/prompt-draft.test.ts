import { describe, expect, test } from 'vitest';
import {
	addInput,
	canSave,
	draftOf,
	freeInputName,
	insertPlaceholder,
	newDraft,
	payloadOf,
	removeInput,
	sharedNames
} from './prompt-draft';

describe('new field names', () => {
	test.each([
		[[], 'input_1'],
		[['input_1'], 'input_2'],
		[['input_2'], 'input_1'],
		[['input_1', 'input_3'], 'input_2'],
		[['from', 'input_1', 'input_2'], 'input_3']
	])('after %j the new field is %s', (names, expected) => {
		expect(freeInputName(names.map((name) => ({ name })))).toBe(expected);
	});

	test('a removal never makes two fields share a name', () => {
		const draft = newDraft();
		addInput(draft);
		addInput(draft);
		addInput(draft);
		removeInput(draft, draft.args[0]!.key);
		addInput(draft);
		const names = draft.args.map((arg) => arg.name);
		expect(names).toEqual(['input_2', 'input_3', 'input_1']);
		expect(new Set(draft.args.map((arg) => arg.key)).size).toBe(3);
	});

	test('a new field is an empty required text', () => {
		const draft = newDraft();
		addInput(draft);
		expect(draft.args[0]).toMatchObject({ label: '', type: 'text', required: true, options: '' });
	});

	test('removing a field by its key keeps a field renamed to the same name', () => {
		const draft = newDraft();
		addInput(draft);
		addInput(draft);
		draft.args[1]!.name = 'input_1';
		removeInput(draft, draft.args[0]!.key);
		expect(draft.args).toHaveLength(1);
		expect(draft.args[0]!.name).toBe('input_1');
	});
});

describe('saving', () => {
	test('labels fall back to names, options are trimmed without empty parts', () => {
		const draft = draftOf({
			id: 7,
			name: 'orders',
			title: 'Orders',
			description: 'd',
			body: 'From {{from}}',
			visible: false,
			args: [
				{ name: 'from', label: '  ', type: 'date', required: true },
				{ name: 'kind', label: ' Kind ', type: 'select', required: false, options: ['a', 'b'] }
			]
		});
		expect(draft.args[1]!.options).toBe('a, b');
		draft.args[1]!.options = ' x ,, y ,  ';
		expect(payloadOf(draft)).toEqual({
			name: 'orders',
			title: 'Orders',
			description: 'd',
			body: 'From {{from}}',
			visible: false,
			args: [
				{ name: 'from', label: 'from', type: 'date', required: true },
				{ name: 'kind', label: 'Kind', type: 'select', required: false, options: ['x', 'y'] }
			]
		});
	});

	test('a field changed away from a choice sends no options', () => {
		const draft = newDraft();
		addInput(draft);
		draft.args[0]!.type = 'select';
		draft.args[0]!.options = 'a';
		draft.args[0]!.type = 'number';
		expect(payloadOf(draft).args[0]).not.toHaveProperty('options');
	});

	test.each([
		['Title', 'Body', true],
		['Title', '   \n', false],
		['  ', 'Body', false]
	])('title %j and body %j: save enabled %s', (title, body, expected) => {
		expect(canSave({ ...newDraft(), title, body })).toBe(expected);
	});

	test('two fields of one name cannot be saved', () => {
		const draft = { ...newDraft(), title: 'T', body: 'B' };
		addInput(draft);
		addInput(draft);
		expect(canSave(draft)).toBe(true);
		draft.args[1]!.name = 'input_1';
		expect(sharedNames(draft.args)).toEqual(new Set(['input_1']));
		expect(canSave(draft)).toBe(false);
	});

	test('a new prompt starts empty and visible', () => {
		expect(newDraft()).toEqual({
			id: null,
			name: '',
			title: '',
			description: '',
			body: '',
			visible: true,
			args: []
		});
	});
});

describe('placeholder insertion', () => {
	test.each([
		['ab', 1, 1, 'a{{x}}b', 6],
		['ab', 0, 2, '{{x}}', 5],
		['ab', 9, 9, 'ab{{x}}', 7],
		['abc', 2, 1, 'ab{{x}}c', 7]
	])('into %j at %i..%i', (body, start, end, expected, caret) => {
		expect(insertPlaceholder(body, 'x', start, end)).toEqual({ body: expected, caret });
	});
});
