// Debian's Chromium, headless, driven by puppeteer-core: a new empty
// profile each time, and nothing that reaches out to the network.
import { mkdtempSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import path from 'node:path';
import puppeteer from 'puppeteer-core';

export const chromiumPath = process.env.QZ5M_CHROMIUM ?? '/usr/bin/chromium';

export async function launch() {
    const profile = mkdtempSync(path.join(tmpdir(), 'qz5m-chromium-'));
    const browser = await puppeteer.launch({
        executablePath: chromiumPath,
        headless: true,
        args: [
            '--headless',
            '--no-sandbox',
            '--disable-gpu',
            '--disable-quic',
            '--no-first-run',
            '--disable-background-networking',
            '--disable-component-update',
            '--disable-sync',
            `--user-data-dir=${profile}`,
            // Sound starts without a click, and goes nowhere.
            '--autoplay-policy=no-user-gesture-required',
            '--mute-audio',
        ],
    });
    const close = browser.close.bind(browser);
    browser.close = async () => {
        await close();
        rmSync(profile, { recursive: true, force: true });
    };
    return browser;
}

/** A new page that fails the test on any error in it and any request beyond origin. */
export async function openPage(browser, origin, { width = 1280, height = 900, mobile = false } = {}) {
    const page = await browser.newPage();
    const problems = [];
    await page.setViewport({ width, height, deviceScaleFactor: mobile ? 2 : 1, isMobile: mobile, hasTouch: mobile });
    page.on('pageerror', (error) => problems.push(`page error: ${error.message}`));
    page.on('console', (message) => {
        if (message.type() === 'error') problems.push(`console: ${message.text()}`);
    });
    page.on('request', (request) => {
        const url = request.url();
        if (!url.startsWith(origin) && !url.startsWith('data:') && !url.startsWith('blob:')) problems.push(`request beyond the page's server: ${url}`);
    });
    page.problems = problems;
    return page;
}
