import { describe, expect, it } from 'vitest';
import { appContext } from '$lib/app-context.generated';
import { MCP_MATCHERS, mcpToolName, pickMcpServer, type McpKind } from './mcp';
import type { McpServer } from './types';

const server = (name: string, url = '', connected = true): McpServer => ({ name, url, connected });
const { webflow, tarnwick, figma } = appContext.mcpHosts;

describe('MCP_MATCHERS', () => {
	it.each<[string, McpKind, McpServer, boolean]>([
		['webflow by host', 'webflow', server('site', `https://${webflow}/sse`), true],
		['webflow by bare host address', 'webflow', server('x', `https://${webflow}`), true],
		[
			'webflow host as a prefix of another host',
			'webflow',
			server('x', `https://${webflow}.evil.test/`),
			false
		],
		['webflow by name in any case', 'webflow', server('My-WebFlow-site'), true],
		['tarnwick by host', 'tarnwick', server('shop', `https://${tarnwick}/mcp`), true],
		['tarnwick by exact name', 'tarnwick', server('Tarnwick'), true],
		['tarnwick after a colon', 'tarnwick', server('plugin:tools:tarnwick'), true],
		['tarnwick inside a longer name', 'tarnwick', server('tarnwick-dev'), false],
		['shopify in the name', 'shopify', server('Shopify-dev'), true],
		['shopify in the url', 'shopify', server('store', 'https://shopify.dev/mcp'), true],
		[
			'shopify with tarnwick in the url',
			'shopify',
			server('shopify', `https://${tarnwick}/`),
			false
		],
		['figma by host', 'figma', server('design', `https://${figma}/mcp`), true],
		['figma after a colon', 'figma', server('plugin:figma:figma'), true],
		['figma inside a longer name', 'figma', server('figmaish'), false]
	])('%s', (_name, kind, record, expected) => {
		expect(MCP_MATCHERS[kind](record)).toBe(expected);
	});
});

describe('pickMcpServer', () => {
	const pluginFigma = server('plugin:figma:figma');
	const ownFigma = server('figma');

	it.each<[string, McpServer[], McpServer | null]>([
		['the user’s own server before a plug-in’s', [pluginFigma, ownFigma], ownFigma],
		[
			'a plug-in’s when it is the only one connected',
			[pluginFigma, { ...ownFigma, connected: false }],
			pluginFigma
		],
		['none when nothing of the kind is connected', [{ ...ownFigma, connected: false }], null],
		['none among other kinds', [server('webflow')], null],
		['none from an empty list', [], null]
	])('%s', (_name, servers, expected) => {
		expect(pickMcpServer(servers, 'figma')).toEqual(expected);
	});
});

describe('mcpToolName', () => {
	it.each([
		['figma', 'mcp__figma'],
		['my server.v2', 'mcp__my_server_v2'],
		['plugin:figma:figma', 'mcp__plugin_figma_figma'],
		['keep-dashes_and_underscores', 'mcp__keep-dashes_and_underscores'],
		['caffè😀', 'mcp__caff__']
	])('%s → %s', (name, expected) => {
		expect(mcpToolName(name)).toBe(expected);
	});
});
