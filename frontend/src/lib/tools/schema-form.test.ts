import { describe, expect, it } from 'vitest';
import {
	collectArgs,
	formNodes,
	humanize,
	initialValue,
	resolveSchema,
	type FormNode,
	type Schema
} from './schema-form';

const one = (property: Schema, required = true): FormNode =>
	formNodes({ type: 'object', properties: { p: property }, required: required ? ['p'] : [] })[0]!;

describe('field kinds', () => {
	it.each<[string, Schema, unknown]>([
		['nullable date', { type: ['string', 'null'], format: 'date' }, { kind: 'date' }],
		['date-time', { type: 'string', format: 'date-time' }, { kind: 'datetime' }],
		['time', { type: 'string', format: 'time' }, { kind: 'time' }],
		['email', { type: 'string', format: 'email' }, { kind: 'text', format: 'email' }],
		['uri', { type: 'string', format: 'uri' }, { kind: 'text', format: 'url' }],
		['write-only', { type: 'string', writeOnly: true }, { kind: 'text', format: 'password' }],
		['long by length', { type: 'string', maxLength: 500 }, { kind: 'text', format: 'long' }],
		[
			'long by title word',
			{ type: 'string', title: 'Testo della mail' },
			{ kind: 'text', format: 'long' }
		],
		[
			'title word inside another word',
			{ type: 'string', title: 'Contextual' },
			{ kind: 'text', format: 'plain' }
		],
		[
			'nullable integer through anyOf',
			{ anyOf: [{ type: 'null' }, { type: 'integer', minimum: 1, exclusiveMaximum: 9 }] },
			{ kind: 'number', integer: true, min: 1, max: 9 }
		],
		['boolean', { type: 'boolean' }, { kind: 'boolean' }],
		[
			'enum with labels',
			{ enum: ['a', 'b'], 'x-enum-labels': ['Alfa'] },
			{
				kind: 'enum',
				options: [
					{ value: 'a', label: 'Alfa' },
					{ value: 'b', label: 'b' }
				]
			}
		],
		['const', { const: 3 }, { kind: 'enum', options: [{ value: 3, label: '3' }] }],
		[
			'multi',
			{ type: 'array', items: { enum: ['x'], enumNames: ['Ics'] } },
			{ kind: 'multi', options: [{ value: 'x', label: 'Ics' }] }
		],
		['object without properties', { type: 'object' }, { kind: 'json' }],
		['unknown type', { type: 'frobnicate' }, { kind: 'json' }]
	])('%s', (_name, schema, field) => {
		expect(one(schema).field).toEqual(field);
	});

	it('builds lists and objects with their children', () => {
		const list = one({ type: 'array', items: { type: 'string' } });
		expect(list.field.kind).toBe('list');
		expect(list.field.kind === 'list' && list.field.item).toMatchObject({
			key: '',
			required: true
		});
		const object = one({ properties: { a: { type: 'string' }, b: 3 } });
		expect(
			object.field.kind === 'object' && object.field.props.map((p) => [p.key, p.field.kind])
		).toEqual([
			['a', 'text'],
			['b', 'json']
		]);
	});

	it('puts required properties first, each group in schema order', () => {
		const nodes = formNodes({
			properties: { b: { type: 'string' }, a: { type: 'string' }, c: { type: 'string' } },
			required: ['c', 'a']
		});
		expect(nodes.map((n) => n.key)).toEqual(['a', 'c', 'b']);
	});

	it.each([
		['dueDate', 'Due date'],
		['first_name', 'First name'],
		['--x--y', 'X y'],
		['item2Count', 'Item2 count'],
		['___', '___']
	])('humanize %s → %s', (key, label) => {
		expect(humanize(key)).toBe(label);
	});
});

describe('resolving', () => {
	it('follows references and lets the referring members win', () => {
		const root = { $defs: { name: { type: 'string', title: 'Nome', format: 'email' } } };
		expect(resolveSchema({ $ref: '#/$defs/name', title: 'Mittente' }, root)).toEqual({
			type: 'string',
			title: 'Mittente',
			format: 'email'
		});
	});

	it('a missing reference leaves the schema without it', () => {
		expect(resolveSchema({ $ref: '#/$defs/none', type: 'string' }, {})).toEqual({ type: 'string' });
	});

	it('walks only the schema’s own members', () => {
		expect(resolveSchema({ $ref: '#/constructor/prototype' }, {})).toEqual({});
		expect(resolveSchema({ $ref: '#/__proto__' }, {})).toEqual({});
	});

	it('merges allOf properties and required lists', () => {
		const resolved = resolveSchema(
			{
				allOf: [
					{ properties: { a: { type: 'string' } }, required: ['a'] },
					{ properties: { b: { type: 'number' } }, required: ['b'], title: 'T' }
				]
			},
			{}
		);
		expect(resolved).toEqual({
			properties: { a: { type: 'string' }, b: { type: 'number' } },
			required: ['a', 'b'],
			title: 'T'
		});
	});
});

describe('hostile schemas still give a form', () => {
	it.each<[string, unknown]>([
		['not an object', 'schema'],
		['null', null],
		['enum not an array', { properties: { a: { enum: 'abc' } } }],
		['a reference to itself', { properties: { a: { $ref: '#/properties/a' } } }],
		[
			'two references in a loop',
			{
				$defs: { x: { $ref: '#/$defs/y' }, y: { $ref: '#/$defs/x' } },
				properties: { a: { $ref: '#/$defs/x' } }
			}
		],
		[
			'a tree that refers back to itself',
			{
				$defs: {
					node: {
						type: 'object',
						properties: {
							name: { type: 'string' },
							children: { type: 'array', items: { $ref: '#/$defs/node' } }
						}
					}
				},
				properties: { root: { $ref: '#/$defs/node' } }
			}
		],
		[
			'an allOf of many references to the root',
			{
				type: 'object',
				properties: {
					a: { allOf: Array.from({ length: 40 }, () => ({ $ref: '#' })) },
					b: { allOf: Array.from({ length: 40 }, () => ({ $ref: '#/properties/a' })) }
				}
			}
		]
	])('%s', (_name, schema) => {
		const nodes = formNodes(schema);
		for (const node of nodes) initialValue(node);
		expect(Array.isArray(nodes)).toBe(true);
	});

	it('nests at most 8 object levels, then a JSON field', () => {
		const nodes = formNodes({
			$defs: { node: { type: 'object', properties: { child: { $ref: '#/$defs/node' } } } },
			properties: { root: { $ref: '#/$defs/node' } }
		});
		let depth = 0;
		let node: FormNode | undefined = nodes[0];
		while (node && node.field.kind === 'object') {
			depth += 1;
			node = node.field.props[0];
		}
		expect(depth).toBe(8);
		expect(node?.field.kind).toBe('json');
	});
});

describe('initial values', () => {
	it.each<[string, Schema, boolean, unknown]>([
		['required boolean', { type: 'boolean' }, true, false],
		['optional boolean', { type: 'boolean' }, false, undefined],
		['list', { type: 'array' }, false, []],
		['multi', { type: 'array', items: { enum: [1] } }, false, []],
		[
			'object',
			{ properties: { on: { type: 'boolean' }, n: { type: 'number' } }, required: ['on'] },
			false,
			{ on: false, n: undefined }
		],
		['text', { type: 'string' }, true, undefined],
		['default wins', { type: 'string', default: 'ciao' }, false, 'ciao']
	])('%s', (_name, schema, required, value) => {
		expect(initialValue(one(schema, required))).toEqual(value);
	});

	it('copies a default deeply', () => {
		const node = one({ type: 'object', default: { tags: ['a'] } });
		const value = initialValue(node) as { tags: string[] };
		value.tags.push('b');
		expect(node.default).toEqual({ tags: ['a'] });
	});
});

describe('collectArgs', () => {
	const check = (property: Schema, raw: unknown, required = true) => {
		const nodes = [one({ title: 'Campo', ...property }, required)];
		return collectArgs(nodes, { p: raw });
	};

	it.each<[string, Schema, unknown, boolean, unknown]>([
		['comma decimal', { type: 'number' }, '3,5', true, { ok: true, args: { p: 3.5 } }],
		['integer truncates', { type: 'integer' }, '3,5', true, { ok: true, args: { p: 3 } }],
		[
			'not a number',
			{ type: 'number' },
			'abc',
			true,
			{ ok: false, label: 'Campo', problem: 'number' }
		],
		['valid JSON', { type: 'object' }, '{"a":1}', true, { ok: true, args: { p: { a: 1 } } }],
		[
			'invalid JSON',
			{ type: 'object' },
			'{a:1}',
			true,
			{ ok: false, label: 'Campo', problem: 'json' }
		],
		['numeric enum sends numbers', { enum: [1, 2, 3] }, '2', true, { ok: true, args: { p: 2 } }],
		['unknown enum value goes through', { enum: ['a'] }, 'z', true, { ok: true, args: { p: 'z' } }],
		[
			'required boolean false passes',
			{ type: 'boolean' },
			false,
			true,
			{ ok: true, args: { p: false } }
		],
		[
			'optional untouched boolean left out',
			{ type: 'boolean' },
			undefined,
			false,
			{ ok: true, args: {} }
		],
		[
			'list drops empty entries',
			{ type: 'array', items: { type: 'string' } },
			['a', '', 'b'],
			true,
			{ ok: true, args: { p: ['a', 'b'] } }
		],
		[
			'empty required text',
			{ type: 'string' },
			'',
			true,
			{ ok: false, label: 'Campo', problem: 'required' }
		],
		['empty optional text left out', { type: 'string' }, '', false, { ok: true, args: {} }],
		[
			'empty required object names the object',
			{ properties: { x: { type: 'string' } } },
			{ x: '' },
			true,
			{ ok: false, label: 'Campo', problem: 'required' }
		],
		[
			'empty optional object left out',
			{ properties: { x: { type: 'string' } } },
			{ x: '' },
			false,
			{ ok: true, args: {} }
		],
		[
			'unreadable date-time goes as given',
			{ type: 'string', format: 'date-time' },
			'domani',
			true,
			{ ok: true, args: { p: 'domani' } }
		]
	])('%s', (_name, property, raw, required, outcome) => {
		expect(check(property, raw, required)).toEqual(outcome);
	});

	it('turns a local date and time into a UTC instant', () => {
		const outcome = check({ type: 'string', format: 'date-time' }, '2025-03-01T09:00');
		expect(outcome).toEqual({ ok: true, args: { p: new Date(2025, 2, 1, 9, 0).toISOString() } });
	});

	it('a failing list element names the list', () => {
		expect(check({ type: 'array', items: { type: 'number' } }, ['1', 'x'])).toEqual({
			ok: false,
			label: 'Campo',
			problem: 'number'
		});
	});

	it('the first failing field in form order wins', () => {
		const nodes = formNodes({
			properties: { n: { type: 'number' }, t: { type: 'string' } },
			required: ['t', 'n']
		});
		expect(collectArgs(nodes, { n: 'x' })).toEqual({ ok: false, label: 'N', problem: 'number' });
	});
});
